/*
 * Holds a query's parameters and finds them by name in a hash table. items_ owns the parameters in
 * creation order and slots_ points into them, so the two must change together: CreateParam appends
 * before it indexes, and a copy rebuilds the table. TParam's getters convert by the metatype of
 * the stored value, not by type_, so setting DataType alone does not change what they return.
 */
#include "host/core/params.h"

#include "host/core/exceptions.h"

#include <QDateTime>

namespace host {

QString fieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftUnknown: return QStringLiteral("ftUnknown");
    case TFieldType::ftString: return QStringLiteral("ftString");
    case TFieldType::ftWideString: return QStringLiteral("ftWideString");
    case TFieldType::ftInteger: return QStringLiteral("ftInteger");
    case TFieldType::ftFloat: return QStringLiteral("ftFloat");
    case TFieldType::ftBoolean: return QStringLiteral("ftBoolean");
    case TFieldType::ftDate: return QStringLiteral("ftDate");
    case TFieldType::ftDateTime: return QStringLiteral("ftDateTime");
    }
    return QStringLiteral("ftUnknown");
}

namespace {
// An empty text is a value, not NULL: Qt's SQL drivers bind a null QString as NULL.
QString textValue(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }
} // namespace

TParam::TParam(QString name, TFieldType type) : name_(std::move(name)), type_(type) {}

void TParam::AsVariant(const QVariant& value)
{
    if (value.isNull()) {
        value_ = QVariant();
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::QString:
        // In Qt 6 a variant holding a null QString is not itself null, so it passes the test above
        // and is stored here as an empty text.
        type_ = TFieldType::ftWideString;
        value_ = textValue(value.toString());
        return;
    case QMetaType::QChar:
    case QMetaType::QByteArray: type_ = TFieldType::ftWideString; break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: type_ = TFieldType::ftInteger; break;
    case QMetaType::Double:
    case QMetaType::Float: type_ = TFieldType::ftFloat; break;
    case QMetaType::Bool: type_ = TFieldType::ftBoolean; break;
    case QMetaType::QDate: type_ = TFieldType::ftDate; break;
    case QMetaType::QDateTime: type_ = TFieldType::ftDateTime; break;
    default: type_ = TFieldType::ftUnknown; break;
    }
    value_ = value;
}

void TParam::AsString(const QString& text)
{
    type_ = TFieldType::ftString;
    value_ = textValue(text);
}

QString TParam::AsString() const
{
    if (value_.isNull())
        return {};
    switch (value_.metaType().id()) {
    case QMetaType::QDate: return formatDate(value_.toDate());
    case QMetaType::QDateTime: return value_.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default: return value_.toString();
    }
}

void TParam::AsDate(TDateTime date)
{
    type_ = TFieldType::ftDate;
    const QDate d = date > 0 ? toQDate(date) : QDate();
    // The null keeps QDate as its metatype, unlike the bare variant that Clear stores.
    value_ = d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
}

TDateTime TParam::AsDate() const
{
    if (value_.isNull())
        return 0;
    if (value_.metaType().id() == QMetaType::QDate)
        return fromQDate(value_.toDate());
    if (value_.metaType().id() == QMetaType::QDateTime)
        return fromQDate(value_.toDateTime().date());
    // Anything else is read through its text: "31/12/2025" gives that day, but a number such as
    // 45000 becomes "45000", fails the strict format and gives 0; it is not taken as a day number.
    if (const auto parsed = parseDate(value_.toString()))
        return fromQDate(*parsed);
    return 0;
}

void TParam::Clear() { value_ = QVariant(); }

namespace {

// Upper-cases one UTF-16 unit, with a short path for ASCII ('a' 97 becomes 'A' 65). hashOf and
// sameName must both use it, or names that compare equal could hash differently and not be found.
inline char16_t fold(char16_t c) noexcept
{
    if (c < 128)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    return QChar(c).toUpper().unicode();
}

} // namespace

ParamKey::ParamKey(QString name) : name_(std::move(name)), hash_(hashOf(name_)) {}

std::size_t ParamKey::hashOf(QStringView s) noexcept
{
    std::size_t h = 1469598103934665603ull;
    for (QChar c : s) {
        h ^= fold(c.unicode());
        h *= 1099511628211ull;
    }
    return h;
}

bool ParamKey::sameName(QStringView a, QStringView b) noexcept
{
    if (a.size() != b.size())
        return false;
    // Folds only where the raw units differ, so names written alike cost a plain comparison.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && fold(a[i].unicode()) != fold(b[i].unicode()))
            return false;
    return true;
}

TParams::TParams() = default;
TParams::~TParams() = default;
TParams::TParams(TParams&&) noexcept = default;
TParams& TParams::operator=(TParams&&) noexcept = default;

TParams::TParams(const TParams& other) { *this = other; }

TParams& TParams::operator=(const TParams& other)
{
    // Without this test, self-assignment would destroy the parameters it is about to copy.
    if (this == &other)
        return *this;
    items_.clear();
    items_.reserve(other.items_.size());
    for (const auto& p : other.items_)
        items_.push_back(std::make_unique<TParam>(*p));
    // The copies have new addresses, so the table is built from them and not taken from other.
    rebuildIndex();
    return *this;
}

void TParams::rebuildIndex()
{
    // The size starts at 16 and doubles until it is at least twice the item count: 8 items fit in
    // 16 slots, 9 need 32. It therefore stays a power of two, and insertIndex, called below, finds
    // room and does not come back here.
    slots_.assign(16, Slot{});
    while (slots_.size() < items_.size() * 2)
        slots_.resize(slots_.size() * 2);
    for (const auto& p : items_)
        insertIndex(ParamKey::hashOf(p->Name()), p.get());
}

void TParams::insertIndex(std::size_t hash, TParam* param)
{
    if (slots_.empty() || (items_.size() * 2 > slots_.size())) {
        // Grow: rebuildIndex re-inserts everything, this parameter included (it is in items_).
        rebuildIndex();
        return;
    }
    // A later duplicate stays in items_, so Count and operator[] still see it, but a search by
    // name does not reach it.
    if (lookup(param->Name(), hash))
        return; // keeps the first of a name
    const std::size_t mask = slots_.size() - 1;
    // Starts at the hash's low bits and steps to the next slot, wrapping at the end. The loop ends
    // because at least half the slots are free.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (!slots_[i].param) {
            slots_[i] = {hash, param};
            return;
        }
    }
}

TParam* TParams::lookup(QStringView name, std::size_t hash) const noexcept
{
    if (slots_.empty())
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        // A free slot proves the name absent, since insertion would have used it. This holds
        // because entries are not removed singly; erasing one would cut off names stored further
        // along.
        if (!s.param)
            return nullptr;
        if (s.hash == hash && ParamKey::sameName(s.param->Name(), name))
            return s.param;
    }
}

TParam& TParams::CreateParam(TFieldType type, const QString& name)
{
    // The vector may move its pointers as it grows, but the TParam stays put, so slots_ and
    // references held by callers remain valid.
    items_.push_back(std::make_unique<TParam>(name, type));
    TParam* p = items_.back().get();
    insertIndex(ParamKey::hashOf(p->Name()), p);
    return *p;
}

TParam* TParams::FindParam(QStringView name) noexcept { return lookup(name, ParamKey::hashOf(name)); }
const TParam* TParams::FindParam(QStringView name) const noexcept { return lookup(name, ParamKey::hashOf(name)); }
TParam* TParams::FindParam(const ParamKey& key) noexcept { return lookup(key.name(), key.hash()); }

TParam& TParams::ParamByName(QStringView name)
{
    if (TParam* p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name));
}

const TParam& TParams::ParamByName(QStringView name) const
{
    // The cast is sound because the other overload only searches and changes nothing.
    return const_cast<TParams*>(this)->ParamByName(name);
}

void TParams::Clear()
{
    // Both go together, as a slot left behind would point to a destroyed parameter. The next
    // CreateParam finds no slots and builds the table afresh.
    slots_.clear();
    items_.clear();
}

bool ExistParam(const TParams& params, QStringView name) noexcept { return params.FindParam(name) != nullptr; }

} // namespace host
