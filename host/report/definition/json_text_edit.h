#pragma once
// Writing a JSON value over the text it was read from, keeping that text's member order,
// indentation and line breaks wherever the value did not change: a hand-kept file changes only
// where its content changed.
#include "host/core/host_global.h"

#include <QByteArray>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace host {

// The keys of the object at a path in the order they are written; keys not listed follow, in
// alphabetical order. A path is the member names from the root joined by ".", with "[]" for an
// element of an array: "", "queries", "queries[]", "queries[].params[]".
using JsonKeyOrder = std::function<QStringList(const QString& path)>;

// The value written fresh: objects and arrays one member or element a line, indented by
// indentUnit, members in key order, text as UTF-8.
HOST_EXPORT QByteArray formatJson(const QJsonValue& value, const JsonKeyOrder& order,
                                  const QByteArray& indentUnit = QByteArrayLiteral("  "));

// The text of target written over original. Unchanged values keep their original text; an
// object keeps its members' order, with members it lacks removed and new ones put where the
// key order places them; arrays are edited element by element; what is written new takes the
// original's indentation, line breaks and spacing.
//
// Where the text and the target differ, the caller may know that the difference means nothing
// (a default written out or left out, a text written as one string or as a list of lines).
// Each such place is a choice, numbered in a fixed order: an original member the target lacks
// (kept when chosen, else removed), a target member the original lacks (left out when chosen,
// else added), a value that differs (its original text kept when chosen, else the target's).
// With no choice made the text holds exactly the target.
class HOST_EXPORT JsonTextEdit {
public:
    JsonTextEdit(const QByteArray& original, QJsonValue target, JsonKeyOrder order);
    ~JsonTextEdit();
    JsonTextEdit(const JsonTextEdit&) = delete;
    JsonTextEdit& operator=(const JsonTextEdit&) = delete;

    // False when the original is no JSON text this editor reads; text() is then the fresh one.
    bool readOriginal() const noexcept;
    int choiceCount() const noexcept { return choices_; }
    QByteArray text(const QSet<int>& chosen = {}) const;

    struct Node;  // the original as read, with the places of its parts
    struct Style; // how the original writes line breaks, indentation and the colon

private:
    class Writer;
    QByteArray original_;
    QJsonValue target_;
    JsonKeyOrder order_;
    std::unique_ptr<Node> root_;
    std::unique_ptr<Style> style_;
    int choices_ = 0;
};

} // namespace host
