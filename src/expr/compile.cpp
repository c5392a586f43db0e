// Compiled evaluation: a set of trees turned into one flat program and run over
// a whole line of points at a time.
//
// Every distinct subexpression is one operation with a slot of values. Nodes
// shared by pointer are found by their address, equal subtrees by their shape
// (kind, constant or letter, and operand slots), so that a subexpression that
// X, Y and Z have in common is computed once per point. Operations that do not
// depend on the letter varying along the line run once per line; the others
// run over batches of points, one operation over the whole batch at a time,
// and each checks the batch for faults after it.
//
// The values are those of the walk in eval.cpp, bit for bit: each operation
// computes what the walk computes for its node, with the same library call or
// the same single IEEE operation on the same operands in the same order. The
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

#include "expr/expr.h"

namespace {

// Points per batch for small programs; larger ones take fewer so that their
// slots stay within a few megabytes.
constexpr int MaxBatch = 256;
constexpr int MinBatch = 16;
constexpr size_t SlotBudget = size_t{1} << 18;

// Beyond 2^53 neighbouring doubles lie 2 or more apart: the walk refuses the
// angle of sin, cos and tan there (TLOSS).
constexpr double TrigLossLimit = 9007199254740992.0;

// The walk divides a dividend by a zero divisor as this product instead.
constexpr double DivByZeroFactor = 10000000000.0;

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

// Applies compute to every argument, then finds the first point that faults:
// a failed test of the function's own or a result that is not finite.
template <class Compute, class Fails>
int RunMath(const double* x, double* r, int n, Compute compute, Fails fails)
{
    for (int i = 0; i < n; ++i)
        r[i] = compute(x[i]);
    return FirstBad(n, [&](int i) { return fails(x[i], r[i]) || NotFinite(r[i]); });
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

// Runs op over the batch; the first point at which it faults, or b.n.
int RunOp(const ExprOp& op, const Batch& b)
{
    const double* x = b.right;
    const double* l = b.left;
    double* r = b.result;
    const int n = b.n;
    switch (op.Kind) {
    case KindAbs:
        for (int i = 0; i < n; ++i)
            r[i] = x[i] <= 0.0 ? -x[i] : x[i];
        return n;
    case KindArcCos:
        return RunMath(x, r, n, [](double v) { return std::acos(v); },
                       [](double v, double) { return v < -1.0 || v > 1.0; });
    case KindArcSin:
        return RunMath(x, r, n, [](double v) { return std::asin(v); },
                       [](double v, double) { return v < -1.0 || v > 1.0; });
    case KindArcTan:
        return RunMath(x, r, n, [](double v) { return std::atan(v); },
                       [](double, double) { return false; });
    case KindCos:
        return RunMath(x, r, n, [](double v) { return std::cos(v); },
                       [](double v, double) { return v > TrigLossLimit || v < -TrigLossLimit; });
    case KindSin:
        return RunMath(x, r, n, [](double v) { return std::sin(v); },
                       [](double v, double) { return v > TrigLossLimit || v < -TrigLossLimit; });
    case KindTan:
        return RunMath(x, r, n, [](double v) { return std::tan(v); },
                       [](double v, double) { return v > TrigLossLimit || v < -TrigLossLimit; });
    case KindExp:
        // Overflow is an infinite result, underflow one below the least normal double.
        return RunMath(x, r, n, [](double v) { return std::exp(v); },
                       [](double, double e) { return e < DBL_MIN; });
    case KindLn:
        return RunMath(x, r, n, [](double v) { return std::log(v); },
                       [](double v, double) { return v <= 0.0; });
    case KindLog:
        return RunMath(x, r, n, [](double v) { return std::log10(v); },
                       [](double v, double) { return v <= 0.0; });
    case KindSqrt:
        return RunMath(x, r, n, [](double v) { return std::sqrt(v); },
                       [](double v, double) { return v < 0.0; });
    case KindSqr:
        for (int i = 0; i < n; ++i)
            r[i] = x[i] * x[i];
        return FirstBad(n, [&](int i) { return NotFinite(r[i]); });
    case KindPlus:
        for (int i = 0; i < n; ++i)
            r[i] = l[i] + x[i];
        return FirstBad(n, [&](int i) { return NotFinite(r[i]); });
    case KindMinus:
        for (int i = 0; i < n; ++i)
            r[i] = l[i] - x[i];
        return FirstBad(n, [&](int i) { return NotFinite(r[i]); });
    case KindMult:
        for (int i = 0; i < n; ++i)
            r[i] = l[i] * x[i];
        return FirstBad(n, [&](int i) { return NotFinite(r[i]); });
    case KindDiv: {
        for (int i = 0; i < n; ++i)
            r[i] = x[i] == 0.0 ? l[i] * DivByZeroFactor : l[i] / x[i];
        const int zero = FirstBad(n, [&](int i) { return x[i] == 0.0; });
        *b.divByZero = std::min(*b.divByZero, zero);
        return FirstBad(n, [&](int i) { return NotFinite(r[i]); });
    }
    case KindMod: {
        // A remainder never faults: a zero divisor gives the dividend.
        int zero = n;
        for (int i = 0; i < n; ++i) {
            const int divisor = ExprTruncate16(x[i]);
            if (divisor == 0) {
                zero = std::min(zero, i);
                r[i] = l[i] * 1.0;
            } else {
                // In int the 16-bit operands cannot overflow: -32768 % -1 is plainly 0.
                r[i] = static_cast<double>(ExprTruncate16(l[i]) % divisor);
            }
        }
        *b.divByZero = std::min(*b.divByZero, zero);
        return n;
    }
    case KindPower:
        for (int i = 0; i < n; ++i)
            r[i] = std::pow(l[i], x[i]);
        return FirstBad(n, [&](int i) {
            const double base = l[i], exponent = x[i];
            return (base == 0.0 && exponent < 0.0) ||
                   (base < 0.0 && std::trunc(exponent) != exponent) || NotFinite(r[i]) ||
                   (base != 0.0 && std::fabs(r[i]) < DBL_MIN);
        });
    case KindNegate:
        for (int i = 0; i < n; ++i)
            r[i] = -x[i];
        return n;
    case KindMin:
        for (int i = 0; i < n; ++i)
            r[i] = x[i] < l[i] ? x[i] : l[i];
        return n;
    case KindMax:
        for (int i = 0; i < n; ++i)
            r[i] = x[i] >= l[i] ? x[i] : l[i];
        return n;
    case KindParam:
        // Whatever a caller stored, a non-finite letter is a fault of the walk.
        if (b.along != nullptr)
            std::copy(b.along, b.along + n, r);
        else
            std::fill(r, r + n, (*b.params)[static_cast<size_t>(op.Letter)]);
        return FirstBad(n, [&](int i) { return NotFinite(r[i]); });
    default:  // KindNumber: the compiler made every other leaf one
        std::fill(r, r + n, op.Value);
        return n;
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
    varying_.clear();
    spread_.clear();
    const uint32_t alongBit = AlongBit(along);
    std::vector<bool> spread(ops_.size(), false);
    for (size_t k = 0; k < ops_.size(); ++k) {
        const ExprOp& op = ops_[k];
        if ((op.Uses & alongBit) == 0) {
            constant_.push_back(static_cast<int32_t>(k));
            continue;
        }
        varying_.push_back(static_cast<int32_t>(k));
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
    auto run = [&](int32_t k, const double* alongValues, int n, int* divByZero) {
        const ExprOp& op = ops_[static_cast<size_t>(k)];
        const Batch b{op.Left >= 0 ? slot(op.Left) : nullptr,
                      op.Right >= 0 ? slot(op.Right) : nullptr,
                      op.Kind == KindParam && op.Letter == along ? alongValues : nullptr,
                      &params, slot(k), n, divByZero};
        return RunOp(op, b);
    };

    // Once per line: what does not vary along it, as the value of point 0. A
    // fault there is a fault at every point, so at the first.
    int constantZero = 1;
    for (const int32_t k : constant_) {
        if (run(k, nullptr, 1, &constantZero) < 1) {
            line.FaultAt = 0;
            return line;
        }
    }
    int divByZero = constantZero < 1 ? 0 : count;
    for (const int32_t k : spread_)
        std::fill(slot(k) + 1, slot(k) + batch, slot(k)[0]);

    for (int start = 0; start < count; start += batch_) {
        const int n = std::min(batch_, count - start);
        int fault = n;
        int zero = n;
        for (const int32_t k : varying_)
            fault = std::min(fault, run(k, values.data() + start, n, &zero));
        if (zero < n)
            divByZero = std::min(divByZero, start + zero);
        for (size_t t = 0; t < roots_.size(); ++t) {
            const double* root = slot(roots_[t]);
            double* out = values_.data() + t * values.size() + static_cast<size_t>(start);
            if ((ops_[static_cast<size_t>(roots_[t])].Uses & alongBit) != 0)
                std::copy(root, root + fault, out);
            else
                std::fill(out, out + fault, root[0]);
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
