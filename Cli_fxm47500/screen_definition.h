#pragma once
// The screen as constructed, held as data: window, the adjustments to the frame's own components,
// the components, the catalogue and the lookup queries. Every row points at the screen member it
// fills, so a row without its member does not compile; a component's object name is its
// member's own name.

#include "Cli_fxm47500/fxm47500.h"

#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

namespace fxm47500 {

using Cli_fxm47500::TfrmEntradSai;

template <class T>
using MemberOf = T* TfrmEntradSai::*;

// A member of the screen with its name, which the object it holds is given too.
template <class T>
struct Named {
    using Object = T;
    MemberOf<T> member;
    const char* name;
};
template <class T>
constexpr Named<T> named(MemberOf<T> member, const char* name)
{
    return {member, name};
}

enum class FontKind { Inherit, GroupBold, Plain };

// What a component is follows from the type of its member: group box, radio button, check box,
// drop-down list, date editor, edit box (the weekday boxes, read-only), label or lookup button.
using ComponentMember = std::variant<Named<QGroupBox>, Named<QRadioButton>, Named<QCheckBox>, Named<QComboBox>,
                                     Named<host::TDateEditPlus>, Named<QLineEdit>, Named<QLabel>, Named<host::TButtonFlat>>;

struct ComponentDef {
    ComponentMember component;
    MemberOf<QGroupBox> parent; // a group box of the screen, or the frame's grbDadosRel; listed before
    const char* caption;
    int left, top, width, height;
    int tabPosition; // -1: none
    FontKind font;
    quint32 color;   // 0: the kind's default
    bool enabled;
    bool checked;
    const QStringList* items = nullptr; // a drop-down list's items
};

// What the screen sets on one of the frame's own components; what it leaves out stays the frame's.
inline constexpr std::nullopt_t keep = std::nullopt;
using FrameMember = std::variant<MemberOf<QLabel>, MemberOf<QGroupBox>, MemberOf<QFrame>, MemberOf<QComboBox>>;

struct FrameDef {
    FrameMember component;
    const char* text; // a label's text, a code and never translated; nullptr: the frame's
    std::optional<int> left, top, width, height;
    bool fixedWidth;  // the width is also the least and the most it may take
};

struct FieldDef {
    Named<host::TADOIBStringField> field; // the query's name followed by the column
    const char* column;
    const char* displayLabel; // nullptr: none
    int width;
    bool required;
    bool visible;
};

struct QueryDef {
    Named<host::TADOIBQuery> query;
    QStringList sql, oracle, mssql, ib;
    QStringList params;
    std::vector<FieldDef> fields;
    Named<host::TDataSource> dataSource; // the data source bound to its rows
    bool namesOwnDataSource;             // whether the query's DataSource setting names it
};

struct WindowDef {
    const char* name;
    const char* caption;
    int clientWidth, clientHeight;
    int designLeft, designTop;
    int helpContext;
};

const WindowDef& windowDefinition();
const std::vector<FrameDef>& frameDefinitions();
const std::vector<ComponentDef>& componentDefinitions();
const std::vector<QueryDef>& queryDefinitions();
const QStringList& catalogueDefinition(); // "key|text" lines of msgPadrao
const QStringList& statusItems();

} // namespace fxm47500
