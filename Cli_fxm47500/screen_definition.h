#pragma once
// The screen as constructed, held as data: window, components, catalogue and lookup queries.

#include <QStringList>
#include <QtGlobal>
#include <vector>

namespace fxm47500 {

enum class Kind { GroupBox, RadioButton, CheckBox, StatusList, DateEdit, EditBox, Label, LookupButton };
enum class FontKind { Inherit, GroupBold, Plain };

struct ComponentDef {
    const char* name;
    Kind kind;
    const char* parent; // a component of the screen or of the frame
    const char* caption;
    int left, top, width, height;
    int tabPosition;    // -1: none
    FontKind font;
    quint32 color;      // 0: the kind's default
    bool enabled;
    bool checked;
};

struct FieldDef {
    const char* name; // the member: query name + column
    const char* column;
    const char* displayLabel; // nullptr: none
    int width;
    bool required;
    bool visible;
};

struct QueryDef {
    const char* name;
    QStringList sql, oracle, mssql, ib;
    QStringList params;
    std::vector<FieldDef> fields;
    const char* dataSource;     // the data source bound to its rows
    bool namesOwnDataSource;    // whether the query's DataSource setting names it
};

struct WindowDef {
    const char* caption;
    int clientWidth, clientHeight;
    int designLeft, designTop;
    int helpContext;
};

const WindowDef& windowDefinition();
const std::vector<ComponentDef>& componentDefinitions();
const std::vector<QueryDef>& queryDefinitions();
const QStringList& catalogueDefinition(); // "key|text" lines of msgPadrao
const QStringList& statusItems();

} // namespace fxm47500
