// Compiled evaluation: a set of trees turned into one flat program and run over
// a whole line of points at a time.
//
// Every distinct subexpression is one operation with a slot of values. Nodes
// shared by pointer are found by their address, equal subtrees by their shape
// (kind, constant or letter, and operand slots), so that a subexpression that
// X, Y and Z have in common is computed once per point. Operations that do not
// depend on the letter varying along the line run once per line; the others
// run over batches of points, one operation over the whole batch at a time,
// and each checks the batch for faults after it. Those that depend on the
// varying letter alone (sin(v), 0.25*cos(v)) give the same values on every
// line along which the letter takes the same values, as the iso-lines of one
// direction do: they are kept from a line over which none of them faulted
// and used again while the letter's values are the same, bit for bit.
//
// The values are those of the walk in eval.cpp, bit for bit: each operation
// computes its node by the same row of functions.h as the walk, on the same
// operands, and tests the same faults of the row. The
// walk evaluates every operand of every node it visits (no operator skips one),
// so at a point where no operation faults it has run them all and raised none;
// and at the first point where one does, it stops there, whatever operation of
// that point it meets first. A program therefore only finds that point; the
// caller runs the walk at it for the fault's message and flag.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "expr/expr.h"
#include "expr/functions.h"

namespace {

// Points per batch for small programs; larger ones take fewer so that their
// slots stay within a few megabytes.
constexpr int MaxBatch = 256;
constexpr int MinBatch = 16;
constexpr size_t SlotBudget = size_t{1} << 18;

// ---------------------------------------------------------------- compiling

// The shape of an operation, by which equal subtrees are found.
using OpShape = std::tuple<int, int, int32_t, int32_t, uint64_t>;

class Compiler {
public:
    explicit Compiler(std::vector<ExprOp>& ops) : ops_(ops) {}

    // The slot of the node's value, adding what it needs; -1 for a missing operand.
    int32_t Slot(const ExprTree* node)
    {
        if (node == nullptr)
            return -1;
        if (const auto known = byNode_.find(node); known != byNode_.end())
            return known->second;
        ExprOp op;
        op.Kind = node->Kind;
        if (node->Kind == KindNumber) {
            op.Value = node->Value;
        } else if (node->Kind == KindParam) {
            // The walk reads a letter index out of range as the value 0.
            const double letter = std::trunc(node->Value);
            if (letter >= 0.0 && letter <= 25.0) {
                op.Letter = static_cast<int16_t>(letter);
                op.Uses = uint32_t{1} << op.Letter;
            } else {
                op.Kind = KindNumber;
            }
        } else if (ExprIsFunction(node->Kind) || node->Kind == KindNegate) {
            op.Right = Operand(node->Right, op);
        } else if (ExprIsBinary(node->Kind)) {
            // The walk's own order of its operands decides nothing here: a
            // program finds faults by point, not by operation.
            op.Left = Operand(node->Left, op);
            op.Right = Operand(node->Right, op);
        } else {
            // A kind the walk does not know is the value 0, its links unread.
            op.Kind = KindNumber;
        }
        const int32_t slot = failed_ ? -1 : Add(op);
        byNode_.emplace(node, slot);
        return slot;
    }

    bool Failed() const { return failed_; }

private:
    int32_t Operand(const ExprTree* node, ExprOp& user)
    {
        if (node == nullptr) {
            failed_ = true;
            return -1;
        }
        const int32_t slot = Slot(node);
        if (slot >= 0)
            user.Uses |= ops_[static_cast<size_t>(slot)].Uses;
        return slot;
    }

    int32_t Add(const ExprOp& op)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &op.Value, sizeof bits);  // 0 and -0 are different constants
        const OpShape shape{op.Kind, op.Letter, op.Left, op.Right, bits};
        if (const auto known = byShape_.find(shape); known != byShape_.end())
            return known->second;
        const auto slot = static_cast<int32_t>(ops_.size());
        ops_.push_back(op);
        byShape_.emplace(shape, slot);
        return slot;
    }

    std::vector<ExprOp>& ops_;
    std::unordered_map<const ExprTree*, int32_t> byNode_;
    std::map<OpShape, int32_t> byShape_;
    bool failed_ = false;
};

// ---------------------------------------------------------------- running

// The bit of the letter in ExprOp::Uses; none for -1.
uint32_t AlongBit(int along)
{
    return along >= 0 && along < 26 ? uint32_t{1} << along : 0;
}

inline bool NotFinite(double value)
{
    return !(std::fabs(value) <= DBL_MAX);
}

// The first index below n for which bad holds, or n. The first pass has no
// branch, so that the common batch without a fault runs straight through.
template <class Bad>
int FirstBad(int n, Bad bad)
{
    bool any = false;
    for (int i = 0; i < n; ++i)
        any |= bad(i);
    if (!any)
        return n;
    for (int i = 0; i < n; ++i)
        if (bad(i))
            return i;
    return n;
}

// What one operation needs of the line for a batch of points.
struct Batch {
    const double* left;    // the left operand's values
    const double* right;   // the only or the right operand's values
    const double* along;   // the varying letter's values (varying parameters only)
    const ExprParams* params;
    double* result;
    int n;
    int* divByZero;        // lowered to the first point with a zero divisor
};

// Whether one of the row's faults applies; the list is unrolled so that
// every test is a direct call.
template <size_t Row, size_t... Faults>
bool AnyFault(double a, double b, double r, std::index_sequence<Faults...>)
{
    constexpr const ExprFunction& function = ExprFunctions[Row];
    return (... || (function.faults[Faults].type != 0 && function.faults[Faults].applies(a, b, r)));
}

// Runs row Row's operation over the batch: its value at every point, then
// the first point that flags a zero divisor and the first that faults (a
// fault of the row's own or, where the row is checked, a result that is not
// finite), or b.n.
template <size_t Row>
int RunRow(const Batch& b)
{
    constexpr const ExprFunction& function = ExprFunctions[Row];
    constexpr bool one = ExprHasOneOperand(function);
    const double* x = b.right;
    const double* l = one ? b.right : b.left;
    double* r = b.result;
    const int n = b.n;
    for (int i = 0; i < n; ++i)
        r[i] = one ? function.compute(x[i], 0.0) : function.compute(l[i], x[i]);
    if constexpr (function.divisor != ExprDivisor::None) {
        const int zero =
            FirstBad(n, [&](int i) { return ExprDivisorIsZero(function.divisor, x[i]); });
        *b.divByZero = std::min(*b.divByZero, zero);
    }
    constexpr auto faults = std::make_index_sequence<function.faults.size()>{};
    constexpr bool hasFaults = function.faults[0].type != 0;
    if constexpr (hasFaults) {
        return FirstBad(n, [&](int i) {
            return AnyFault<Row>(l[i], one ? 0.0 : x[i], r[i], faults) ||
                   (function.checked && NotFinite(r[i]));
        });
    } else if constexpr (function.checked) {
        return FirstBad(n, [&](int i) { return NotFinite(r[i]); });
    } else {
        return n;
    }
}

using RowRunner = int (*)(const Batch&);

// RunRow of each kind's row, null for kinds without one.
template <size_t... Rows>
constexpr std::array<RowRunner, KindEnd + 1> RowRunners(std::index_sequence<Rows...>)
{
    std::array<RowRunner, KindEnd + 1> runners{};
    ((runners[static_cast<size_t>(ExprFunctions[Rows].kind)] = &RunRow<Rows>), ...);
    return runners;
}
constexpr std::array<RowRunner, KindEnd + 1> RunnerOfKind =
    RowRunners(std::make_index_sequence<ExprFunctions.size()>{});

// Runs op over the batch; the first point at which it faults, or b.n.
int RunOp(const ExprOp& op, const Batch& b)
{
    switch (op.Kind) {
    case KindParam: {
        double* r = b.result;
        const int n = b.n;
        // Whatever a caller stored, a non-finite letter is a fault of the walk.
        if (b.along != nullptr)
            std::copy(b.along, b.along + n, r);
        else
            std::fill(r, r + n, (*b.params)[static_cast<size_t>(op.Letter)]);
        return FirstBad(n, [&](int i) { return NotFinite(r[i]); });
    }
    case KindNumber:
        std::fill(b.result, b.result + b.n, op.Value);
        return b.n;
    default:
        // The compiler made every other leaf a number: this kind has a row.
        return RunnerOfKind[static_cast<size_t>(op.Kind)](b);
    }
}

}  // namespace

bool ExprProgram::Compile(std::span<const ExprTree* const> trees)
{
    ops_.clear();
    roots_.clear();
    scheduledAlong_ = -2;
    lineLength_ = 0;
    Compiler compiler(ops_);
    for (const ExprTree* tree : trees)
        roots_.push_back(compiler.Slot(tree));
    if (compiler.Failed() || std::find(roots_.begin(), roots_.end(), -1) != roots_.end()) {
        ops_.clear();
        roots_.clear();
        return false;
    }
    const size_t perBatch = SlotBudget / std::max<size_t>(ops_.size(), 1);
    batch_ = static_cast<int>(std::clamp<size_t>(perBatch, MinBatch, MaxBatch));
    slots_.assign(ops_.size() * static_cast<size_t>(batch_), 0.0);
    return true;
}

void ExprProgram::Schedule(int along)
{
    constant_.clear();
    ownLetter_.clear();
    varying_.clear();
    spread_.clear();
    keptRow_.assign(ops_.size(), -1);
    keptFor_.clear();
    const uint32_t alongBit = AlongBit(along);
    std::vector<bool> spread(ops_.size(), false);
    for (size_t k = 0; k < ops_.size(); ++k) {
        const ExprOp& op = ops_[k];
        if ((op.Uses & alongBit) == 0) {
            constant_.push_back(static_cast<int32_t>(k));
            continue;
        }
        if (op.Uses == alongBit) {
            keptRow_[k] = static_cast<int32_t>(ownLetter_.size());
            ownLetter_.push_back(static_cast<int32_t>(k));
        } else {
            varying_.push_back(static_cast<int32_t>(k));
        }
        for (const int32_t operand : {op.Left, op.Right}) {
            if (operand >= 0 && (ops_[static_cast<size_t>(operand)].Uses & alongBit) == 0 &&
                !spread[static_cast<size_t>(operand)]) {
                spread[static_cast<size_t>(operand)] = true;
                spread_.push_back(operand);
            }
        }
    }
    scheduledAlong_ = along;
}

int ExprProgram::PointWork(int along) const
{
    const uint32_t alongBit = AlongBit(along);
    int work = 0;
    for (const ExprOp& op : ops_)
        if ((op.Uses & alongBit) != 0 && op.Uses != alongBit)
            work += ExprIsFunction(op.Kind) ? ExprFunctionWork : 1;
    return work;
}

bool ExprProgram::KeptFor(std::span<const double> values) const
{
    return !keptFor_.empty() && keptFor_.size() == values.size() &&
           std::memcmp(keptFor_.data(), values.data(), values.size() * sizeof(double)) == 0;
}

ExprLineResult ExprProgram::EvalLine(const ExprParams& params, int along,
                                     std::span<const double> values)
{
    const int count = static_cast<int>(values.size());
    ExprLineResult line{count, count};
    lineLength_ = count;
    values_.resize(roots_.size() * values.size());
    if (ops_.empty() || count == 0)
        return line;
    if (along < 0 || along > 25)
        along = -1;  // nothing varies
    if (along != scheduledAlong_)
        Schedule(along);

    const uint32_t alongBit = AlongBit(along);
    const auto batch = static_cast<size_t>(batch_);
    auto slot = [&](int32_t k) { return slots_.data() + static_cast<size_t>(k) * batch; };
    // Where operation k's values for the batch from start are: its row of
    // kept_ for the letter's own operations, its slot for the others.
    auto at = [&](int32_t k, int start) {
        const int32_t row = keptRow_[static_cast<size_t>(k)];
        return row < 0 ? slot(k)
                       : kept_.data() + static_cast<size_t>(row) * values.size() + static_cast<size_t>(start);
    };
    auto run = [&](int32_t k, int start, int n, int* divByZero) {
        const ExprOp& op = ops_[static_cast<size_t>(k)];
        const Batch b{op.Left >= 0 ? at(op.Left, start) : nullptr,
                      op.Right >= 0 ? at(op.Right, start) : nullptr,
                      op.Kind == KindParam && op.Letter == along ? values.data() + start : nullptr,
                      &params, at(k, start), n, divByZero};
        return RunOp(op, b);
    };

    // Once per line: what does not vary along it, as the value of point 0. A
    // fault there is a fault at every point, so at the first.
    int constantZero = 1;
    for (const int32_t k : constant_) {
        if (run(k, 0, 1, &constantZero) < 1) {
            line.FaultAt = 0;
            return line;
        }
    }
    int divByZero = constantZero < 1 ? 0 : count;
    for (const int32_t k : spread_)
        std::fill(slot(k) + 1, slot(k) + batch, slot(k)[0]);

    // Once per run of the letter's values: the operations of the letter
    // alone, over the whole line or up to the batch of their first fault.
    int ownFault = count;
    int ownZero = count;
    if (!ownLetter_.empty() && KeptFor(values)) {
        ownZero = keptDivByZero_;
    } else if (!ownLetter_.empty()) {
        keptFor_.clear();
        kept_.resize(ownLetter_.size() * values.size());
        for (int start = 0; start < count && ownFault == count; start += batch_) {
            const int n = std::min(batch_, count - start);
            int fault = n;
            int zero = n;
            for (const int32_t k : ownLetter_)
                fault = std::min(fault, run(k, start, n, &zero));
            if (zero < n)
                ownZero = std::min(ownZero, start + zero);
            if (fault < n)
                ownFault = start + fault;
        }
        if (ownFault == count) {
            keptFor_.assign(values.begin(), values.end());
            keptDivByZero_ = ownZero;
        }
    }
    divByZero = std::min(divByZero, ownZero);

    for (int start = 0; start < count; start += batch_) {
        const int n = std::min(batch_, count - start);
        int fault = std::min(n, ownFault - start);
        int zero = n;
        for (const int32_t k : varying_)
            fault = std::min(fault, run(k, start, n, &zero));
        if (zero < n)
            divByZero = std::min(divByZero, start + zero);
        for (size_t t = 0; t < roots_.size(); ++t) {
            double* out = values_.data() + t * values.size() + static_cast<size_t>(start);
            if ((ops_[static_cast<size_t>(roots_[t])].Uses & alongBit) == 0) {
                std::fill(out, out + fault, slot(roots_[t])[0]);
            } else {
                const double* root = at(roots_[t], start);
                std::copy(root, root + fault, out);
            }
        }
        if (fault < n) {
            line.FaultAt = start + fault;
            break;
        }
    }
    line.DivByZeroAt = divByZero < line.FaultAt ? divByZero : count;
    return line;
}

std::span<const double> ExprProgram::Values(int k) const
{
    if (k < 0 || k >= Trees())
        return {};
    const auto length = static_cast<size_t>(lineLength_);
    return {values_.data() + static_cast<size_t>(k) * length, length};
}
