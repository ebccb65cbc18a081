#pragma once
// A screen's whole filter as its controls show it, kept as a value: captured from the controls,
// written as text (a named filter, the log of an issued report), and applied to a screen again
// by setting the controls as an operator would, so that every handler of the screen runs and
// its validations judge the result. The host knows the screen only by its components' names
// and by the lists its picker answered.
#include "host/core/host_global.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace host {

class TfrmDadosGerRel;

// How a period is kept: its dates, or relative to the branch's processing date.
struct PeriodChoice {
    enum class Kind { Fixed, CurrentMonth, PreviousMonth, CurrentQuarter, YearToDate, LastDays };
    Kind kind = Kind::Fixed;
    int days = 0; // LastDays

    bool relative() const { return kind != Kind::Fixed; }
    bool operator==(const PeriodChoice&) const = default;
};

// "mês atual", "mês anterior", "trimestre atual", "ano até hoje", "últimos 30 dias"; "datas fixas".
HOST_EXPORT QString periodText(const PeriodChoice& period);
// The same texts read back (letter case, accents and blanks aside: "ultimos 30 dias"); false
// when the text names no period.
HOST_EXPORT bool parsePeriod(const QString& text, PeriodChoice& period);
// The first and last day of a relative period on a processing date: the whole current or
// previous month, the whole current quarter, the first of January to the date, or the N days
// ending on the date.
HOST_EXPORT std::pair<QDate, QDate> resolvePeriod(const PeriodChoice& period, const QDate& processing);
// The longest "últimos N dias".
inline constexpr int kMaxLastDays = 3660;

class HOST_EXPORT FilterSnapshot {
public:
    struct Control {
        enum class Kind { Option, Check, Item, Date };
        QString name;
        Kind kind = Kind::Option;
        QString value; // Check: "on"/"off"; Item: the item's text; Date: ISO date, "" or the text as typed
        bool typed = false; // Date: value is a text that is no date
    };
    struct List {
        QString group, option, button; // the box, its list option and its lookup button
        QStringList keys;
    };

    QString screen;  // the screen's code
    QString report;  // the report's title
    std::vector<Control> controls; // in the screen's tab order
    std::vector<List> lists;
    QString periodGroup; // the box of the period's two date editors
    PeriodChoice period;

    // The screen's state now.
    static FilterSnapshot capture(TfrmDadosGerRel& form);
    // Compact JSON, the same text for the same filter.
    QByteArray toJson() const;
    // Fails with host::Exception on a text that is no filter of ours.
    static FilterSnapshot fromJson(const QByteArray& text);
    bool operator==(const FilterSnapshot& other) const { return toJson() == other.toJson(); }
};

// The box of the screen's period: the first, in tab order, that holds two date editors.
HOST_EXPORT QString periodGroupOf(TfrmDadosGerRel& form);

// Sets the screen's controls to the filter, in its tab order: the report first, each box's
// option, its list picked through its lookup (the host answers the picker with the filter's keys
// among the rows the lookup now offers), check boxes, items, and dates typed and left; a
// relative period is resolved on the branch's processing date. Controls already as the filter
// has them are left alone. What could not be set (a key the lookup no longer offers, a report
// no longer listed, a disabled control) is said in one error naming what (e.g. 'o filtro
// "Mensal"'); false then. Messages of the screen's own handlers are shown as always.
HOST_EXPORT bool applyFilter(TfrmDadosGerRel& form, const FilterSnapshot& filter, const QString& what);

// Installed once by the report frame: every accepted pick is remembered on the box of the
// control the operator acted on.
HOST_EXPORT void rememberPicks();

} // namespace host
