#pragma once
#include "host/core/datetime.h"
#include "host/core/host_global.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <vector>

namespace host {

// Data type of a parameter; what the setter used last says it is.
enum class TFieldType { ftUnknown, ftString, ftWideString, ftInteger, ftFloat, ftBoolean, ftDate, ftDateTime };

HOST_EXPORT QString fieldTypeName(TFieldType type); // "ftString", "ftDate", …

// One named parameter of a query.
//
// The platform's properties become overloads of one name: the one-argument form assigns, the
// no-argument form reads.
//   p.AsVariant(QVariant)   value and type from the variant: a text gives ftWideString (texts
//                           travel in variants as wide strings), int ftInteger, double ftFloat,
//                           bool ftBoolean, QDate ftDate, QDateTime ftDateTime; a null variant
//                           makes the value null and keeps the type.
//   p.AsString(QString)     the text, type ftString.
//   p.AsDate(TDateTime)     the date, type ftDate. A day number of 0 (no date entered) or below
//                           (a text that is no date) gives a null date, never some other date.
//   p.AsString()            the value as text: null gives "", a date "dd/mm/yyyy".
//   p.AsDate()              the value as a day number; 0 when null or no date.
//   p.Clear()               null; the type stays.
class HOST_EXPORT TParam {
public:
    explicit TParam(QString name, TFieldType type = TFieldType::ftUnknown);

    const QString& Name() const noexcept { return name_; }
    TFieldType DataType() const noexcept { return type_; }
    void DataType(TFieldType type) noexcept { type_ = type; }
    const QVariant& Value() const noexcept { return value_; }
    bool IsNull() const noexcept { return value_.isNull(); }

    void AsVariant(const QVariant& value);
    QVariant AsVariant() const { return value_; }
    void AsString(const QString& text);
    QString AsString() const;
    void AsDate(TDateTime date);
    TDateTime AsDate() const;
    void Clear();

private:
    QString name_;
    TFieldType type_;
    QVariant value_;
};

// A parameter name with its case-insensitive hash worked out once, for callers that look the
// same names up again and again (the binding looks up about a hundred per query).
class HOST_EXPORT ParamKey {
public:
    ParamKey() = default;
    ParamKey(QString name); // implicit: a name is a key
    const QString& name() const noexcept { return name_; }
    std::size_t hash() const noexcept { return hash_; }
    static std::size_t hashOf(QStringView name) noexcept;
    static bool sameName(QStringView a, QStringView b) noexcept;

private:
    QString name_;
    std::size_t hash_ = 0;
};

// A query's parameter collection. Names are matched without regard to letter case; the first
// parameter of a name wins, as in the data-access layer. Parameters keep their address for the
// life of the collection.
class HOST_EXPORT TParams {
public:
    TParams();
    ~TParams();
    TParams(const TParams& other);
    TParams& operator=(const TParams& other);
    TParams(TParams&&) noexcept;
    TParams& operator=(TParams&&) noexcept;

    TParam& CreateParam(TFieldType type, const QString& name);
    TParam* FindParam(QStringView name) noexcept;
    const TParam* FindParam(QStringView name) const noexcept;
    TParam* FindParam(const ParamKey& key) noexcept;
    // Fails with EDatabaseError "Parâmetro 'NAME' não encontrado." when absent.
    TParam& ParamByName(QStringView name);
    const TParam& ParamByName(QStringView name) const;

    int Count() const noexcept { return static_cast<int>(items_.size()); }
    TParam& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
    const TParam& operator[](int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    void Clear();

private:
    // Open addressing over a power-of-two table of (hash, parameter); the first of a name wins.
    struct Slot {
        std::size_t hash = 0;
        TParam* param = nullptr;
    };
    void rebuildIndex();
    void insertIndex(std::size_t hash, TParam* param);
    TParam* lookup(QStringView name, std::size_t hash) const noexcept;
    std::vector<std::unique_ptr<TParam>> items_;
    std::vector<Slot> slots_;
};

// The report pack's test for a parameter of the given name.
HOST_EXPORT bool ExistParam(const TParams& params, QStringView name) noexcept;

} // namespace host
