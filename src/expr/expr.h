// The expression engine: trees, evaluation, parsing, derivatives, printing,
// and the faults that evaluation raises.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// ---------------------------------------------------------------- trees

// The kinds of the leaves of a tree. Every other node is a function or an
// operator, whose kind only the engine itself reads.
enum ExprLeafKind : int16_t {
    KindNumber = 50,
    KindParam = 51,
};

// One node of a parsed expression; a tree is a node and all it links to.
// A derivative links an operand from several places instead of copying it, so
// its nodes may have more than one owner (a parent's link or a caller's hold).
struct ExprTree {
    ExprTree* Right = nullptr;  // operand of a function or unary minus; right operand
    ExprTree* Left = nullptr;   // left operand of a binary operator
    int16_t Kind = 0;           // an ExprLeafKind, or the engine's code of a function or operator
    double Value = 0.0;         // a number's constant, a parameter's letter index
    uint32_t ExtraOwners = 0;   // owners beyond the first; ExprFree takes one away
};

// An expression text: at most 1023 characters and the terminator; every
// character behind the terminator is NUL too (the scanner looks ahead).
using ExprText = std::array<char, 1024>;

// Letter indices of the two surface parameters in the parameter table.
constexpr int ExprParamU = 20;
constexpr int ExprParamV = 21;

// Evaluation flag value after a division or remainder by zero.
constexpr int EvalErrDivByZero = 1;

// The value truncated toward zero and taken as a signed 16-bit integer (its
// low 16 bits), for any double, as the remainder "%" takes its operands: the
// reduction is explicit, no conversion overflows.
int ExprTruncate16(double value);

// The value of the tree (never null) for the thread's parameter table.
double ExprEval(const ExprTree* tree);
// Stores value for the letter index 0..25 in the thread's parameter table;
// other indices are ignored.
void ExprSetParam(double value, int index);
// A new tree of the same shape (null for null), sharing no node with tree;
// nodes that tree links more than once are one node in the copy too.
ExprTree* ExprCopy(const ExprTree* tree);
// Releases the tree: every node that no other owner links (nothing for null).
void ExprFree(ExprTree* tree);
// Non-zero when a parameter of the letter index (any letter for -1) occurs.
int ExprHasParam(const ExprTree* tree, int index);

// Read-and-clear accessors of the engine's three error codes. Everything the
// engine keeps between calls (these codes, the parameter table, the pending
// fault message) is each thread's own: a thread reads only what it set, so
// threads may parse, evaluate and derive at once without a lock.
int ExprParseError();
int ExprEvalError();
int ExprDeriveError();

// ---------------------------------------------------------------- parsing

enum ParseErr : int16_t {
    ParseErrWrongSyntax = 1,
    ParseErrParamExpected = 2,
    ParseErrOneOperand = 3,
    ParseErrTwoOperands = 4,
    ParseErrStackOverflow = 5,
    ParseErrParenMismatch = 6,
    ParseErrUndefFunction = 7,
};

// Parses the text (upper-cased in place); the new tree, or null and a parse error code.
ExprTree* ExprParse(ExprText& text);
// The message of a parse error code 1..7, or null for any other code.
const char* ExprParseErrorMessage(int code);

// ---------------------------------------------------------------- derivatives

enum DeriveErr : int16_t {
    DeriveErrPower = 1,
    DeriveErrAbs = 2,
    DeriveErrMin = 3,
    DeriveErrMax = 4,
    DeriveErrMod = 5,
};

// The simplified derivative by the letter index (20 u, 21 v), or null and a derive error code.
// Its nodes are shared by pointer wherever a subtree occurs more than once.
ExprTree* ExprDerive(const ExprTree* tree, int index);

// ---------------------------------------------------------------- printing

// Writes the tree back as text into out (emptied first); false when the text
// would pass 1023 characters and was cut there (out is always terminated).
bool ExprPrint(const ExprTree* tree, ExprText& out);

// ---------------------------------------------------------------- faults

// The unwinding of a fault or a user's stop: thrown by FpeUnwind, caught by
// the armers (the main loop, Redraw, Transform Func).
struct MainJumpPoint {};

// Math-library error types, as passed to FpeMathError.
enum FpeMathType {
    FpeDomain = 1,
    FpeSing = 2,
    FpeOverflow = 3,
    FpeUnderflow = 4,
    FpeTotalLoss = 5,
};

// Arithmetic fault codes, as passed to FpeSignalHandler.
enum FpeFault {
    FpeIntOverflow = 126,
    FpeIntDivideByZero = 127,
    FpeInvalid = 129,
    FpeDivideByZero = 131,
    FpeNumericOverflow = 132,
    FpeNumericUnderflow = 133,
    FpePrecisionLost = 134,
    FpeExplicit = 140,
};

// Enables fault reports; before it, a fault only unwinds.
void FpeSetTrap();
// Records the message of an arithmetic fault, then unwinds.
[[noreturn]] void FpeSignalHandler(int subCode);
// Records "<WORD>err, func. <name>", then unwinds.
[[noreturn]] void FpeMathError(int type, const char* name);
// Resumes at the innermost armed point (throws MainJumpPoint).
[[noreturn]] void FpeUnwind();
// The pending fault message, or null; clears it.
const char* FpeTakeMessage();
// Checks an arithmetic result: NaN is an invalid operation, an infinity from
// finite operands a numeric overflow; returns the value when it is finite.
// Inline: the writers check every product of every normal.
inline double FpeCheck(double value)
{
    if (std::isnan(value)) FpeSignalHandler(FpeInvalid);
    if (std::isinf(value)) FpeSignalHandler(FpeNumericOverflow);
    return value;
}

// ---------------------------------------------------------------- compiled evaluation
// A set of trees turned once into a flat program that is run over a whole line
// of points at a time, with the values the tree walk (ExprEval) gives, bit for
// bit. A program never raises a fault: it tells at which point the walk would,
// and the caller runs the walk there to raise it with its message.

// The value of every letter A..Z at the points of a line (the varying one aside).
using ExprParams = std::array<double, 26>;

// One operation of a program: a node's kind applied to the values of earlier slots.
struct ExprOp {
    int16_t Kind = 0;    // the node's kind; KindNumber for any constant, KindParam for a letter
    int16_t Letter = 0;  // a parameter's letter index 0..25
    int32_t Left = -1;   // slot of a binary operator's left operand
    int32_t Right = -1;  // slot of the only operand, or of the right one
    uint32_t Uses = 0;   // the letters the value depends on, a bit per letter index
    double Value = 0.0;  // a constant's value
};

// What a function (sin, ln, ...) costs at a point, in arithmetic operations.
constexpr int ExprFunctionWork = 16;

// Where the walk over a line of points would first fault and first divide by zero.
struct ExprLineResult {
    int FaultAt = 0;      // the first point at which one of the trees faults; the count if none
    int DivByZeroAt = 0;  // the first point before FaultAt raising EvalErrDivByZero; the count if none
};

// Trees compiled into one program: one operation per distinct subexpression
// (nodes shared by pointer, and equal subtrees anywhere in the trees, are one).
class ExprProgram {
public:
    // Compiles the trees, to be evaluated in this order at each point; false
    // (and an empty program) when a node lacks an operand the walk would read.
    bool Compile(std::span<const ExprTree* const> trees);
    // Number of trees compiled (0 when empty).
    int Trees() const { return static_cast<int>(roots_.size()); }
    // Number of operations: the distinct subexpressions of the trees.
    int Operations() const { return static_cast<int>(ops_.size()); }
    // The work of one point of a line along the letter, in operations: those
    // run at every point (not those run once per line, nor those of the
    // letter alone, kept from line to line), a function counted as
    // ExprFunctionWork of them.
    int PointWork(int along) const;
    // Evaluates the trees at the points of a line: at point i the letter along
    // is values[i], every other letter its entry of params. Nothing is raised.
    ExprLineResult EvalLine(const ExprParams& params, int along, std::span<const double> values);
    // The values of tree k at the points of the latest line before its FaultAt.
    std::span<const double> Values(int k) const;

private:
    void Schedule(int along);
    // Whether kept_ holds the operations of the varying letter for these values.
    bool KeptFor(std::span<const double> values) const;

    std::vector<ExprOp> ops_;        // in evaluation order: operands before their users
    std::vector<int32_t> roots_;     // the slot of each tree's value
    int scheduledAlong_ = -2;        // the letter constant_ and varying_ were split by (-2 none)
    std::vector<int32_t> constant_;  // operations computed once per line
    std::vector<int32_t> ownLetter_; // those of the varying letter alone, kept while its values repeat
    std::vector<int32_t> varying_;   // the other operations computed per point
    std::vector<int32_t> spread_;    // constant slots that varying operations read
    std::vector<int32_t> keptRow_;   // each operation's row of kept_, -1 for one not kept
    std::vector<double> kept_;       // ownLetter_'s values along a whole line, row by row
    std::vector<double> keptFor_;    // the varying letter's values kept_ holds (none: nothing kept)
    int keptDivByZero_ = 0;          // the first point of kept_ that divides by zero
    int batch_ = 0;                  // points per batch
    std::vector<double> slots_;      // batch_ values per operation
    std::vector<double> values_;     // the trees' values along the latest line
    int lineLength_ = 0;             // points of the latest line
};

// ---------------------------------------------------------------- lines evaluated ahead

// One line of points to evaluate: where the fixed letter stands, and the
// values the varying letter takes along it (kept by the caller meanwhile).
struct ExprLineJob {
    int FixedLetter;
    double Fixed;
    int AlongLetter;
    std::span<const double> Along;
};

// The values of a program's trees along an evaluated line (tree by tree, up
// to the point where the walk would fault), and where it faults.
struct ExprEvaluatedLine {
    ExprLineResult Result;
    std::vector<std::vector<double>> Values;
};

// Whether evaluating the job list ahead on helper threads would pay: enough
// work in all for ExprLinesAhead to take helpers, and at each point more
// than handing its values over to the asking thread costs. A surface whose
// terms are mostly kept from line to line (the torus) is evaluated sooner on
// the asking thread alone, line by line.
bool ExprHelpersPay(const ExprProgram& program, std::span<const ExprLineJob> jobs);

// The lines of a job list evaluated by a compiled program ahead of their use,
// by helper threads on other cores when the machine has them and the work is
// large enough, otherwise when asked for. Evaluating a line touches nothing
// but the program's own buffers (no parameter, flag or fault), so any thread
// may do it at any time before the line is used, and a line evaluated twice
// comes out the same. Lines are asked for in order, each once; a line's
// values last until the next one is asked for, and helpers keep a bounded
// number of lines ready. One job list at a time has the helpers; another
// made meanwhile is evaluated as it is asked for.
class ExprLinesAhead {
public:
    ExprLinesAhead(const ExprProgram& program, std::vector<ExprLineJob> jobs);
    ~ExprLinesAhead();  // stops the helpers, without waiting for them
    ExprLinesAhead(const ExprLinesAhead&) = delete;
    ExprLinesAhead& operator=(const ExprLinesAhead&) = delete;
    // The evaluated line q, evaluating it here unless a helper has or soon will.
    const ExprEvaluatedLine& Line(int q);
    // Lines a helper takes at a time, sized by their work; 0 without helpers.
    int Block() const;

private:
    friend struct ExprHelperPool;
    struct Shared;                    // what the helpers use, theirs as long as they use it
    std::shared_ptr<Shared> shared_;
    ExprProgram program_;             // the asking thread's own
    ExprEvaluatedLine own_;           // a line the asking thread evaluated beside a helper
    bool ownLast_ = false;            // the line asked for last is own_
};
