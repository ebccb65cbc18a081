/*
 * Rewrites a JSON text to hold a target value while copying the bytes of whatever did not change.
 * Parser turns the original into a tree of Nodes with byte positions, learnStyle reads the layout
 * habits from that tree, and Writer walks tree and target together, copying spans or asking
 * Formatter for new text. Differences are numbered in walk order: the constructor walks once to
 * count them, and text() walks again, keeping the original side of the numbers it is given. An
 * original that cannot be parsed leaves root_ null, and the target is then written afresh.
 */
#include "host/report/definition/json_text_edit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace host {

// A value of the original text with the places of its parts, so that what did not change can be
// copied as it was written.
struct JsonTextEdit::Node {
    enum class Kind { Scalar, Array, Object };
    Kind kind = Kind::Scalar;
    // Half-open byte range, without the blanks around the value.
    qsizetype begin = 0, end = 0; // the value's bytes
    QJsonValue scalar;
    // Arrays and objects: for each entry the blanks before it (after "[", "{" or ","), where it
    // begins (its key, for a member), and where a member's key ends.
    std::vector<Node> children;
    std::vector<QString> keys;
    // Parallel to children; keys and keyEnd are filled for objects only. In {"a": 1, "b": 2}
    // leadBegin is 1 and 8, entryBegin 1 and 9, keyEnd 4 and 12, and trailBegin 15.
    std::vector<qsizetype> leadBegin, entryBegin, keyEnd;
    qsizetype trailBegin = 0; // the blanks before the closing bracket
};

// How the original writes what is new: line break, indentation step, what stands between a key
// and its value.
struct JsonTextEdit::Style {
    QByteArray newline = "\n";
    QByteArray unit = "  ";
    // Everything from the end of a key to the start of its value, the colon included.
    QByteArray separator = ": ";
    QByteArray padding; // inside the braces of an object written on one line
};

namespace {

using Node = JsonTextEdit::Node;

// Bounds the recursion of the parser, and so of the later walks over its tree; a text nested
// deeper counts as unreadable.
constexpr int maxDepth = 200;

// Reads the text once from front to back, with i_ as the shared position. A method that returns
// false leaves i_ and its node half done, so the whole parse has to be given up. The text is held
// by reference and must outlive the parser.
class Parser {
public:
    explicit Parser(const QByteArray& text) : s_(text) {}

    bool document(Node& root)
    {
        if (s_.startsWith("\xEF\xBB\xBF")) // a byte-order mark, which Qt's reader skips too
            i_ = 3;
        // The root begins after the byte-order mark and leading blanks, which is how text() can
        // copy them back untouched.
        if (!value(root, 0))
            return false;
        blanks();
        // Anything but blanks after the root value makes the text unreadable.
        return i_ == s_.size();
    }

private:
    // Gives a zero byte past the end, which matches none of the characters the callers look for,
    // so they need no length check of their own.
    char at() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void blanks()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    bool literal(const char* word)
    {
        const qsizetype n = qsizetype(qstrlen(word));
        if (s_.mid(i_, n) != word)
            return false;
        i_ += n;
        return true;
    }

    // Plain characters are collected as a run starting at from and decoded together, since a UTF-8
    // character may span several bytes. A quote or a backslash ends the run.
    bool string(QString& out)
    {
        if (at() != '"')
            return false;
        ++i_;
        qsizetype from = i_;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '"') {
                out += QString::fromUtf8(s_.constData() + from, i_ - from);
                ++i_;
                return true;
            }
            // Without the cast, bytes of 0x80 and above could be negative where char is signed and
            // would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                ++i_;
                continue;
            }
            out += QString::fromUtf8(s_.constData() + from, i_ - from);
            if (++i_ >= s_.size())
                return false;
            switch (s_[i_]) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': {
                bool ok = false;
                const ushort code = s_.mid(i_ + 1, 4).toUShort(&ok, 16);
                // Near the end mid() returns fewer than four digits, which could still convert, so
                // the length is tested too.
                if (!ok || i_ + 4 >= s_.size())
                    return false;
                // One UTF-16 unit is added per escape; a character beyond the basic plane arrives
                // as two escapes whose halves join up in out.
                out += QChar(code);
                i_ += 4;
                break;
            }
            default: return false;
            }
            // i_ stands on the escape's last character here; the next run starts right after it.
            from = ++i_;
        }
        return false;
    }

    bool number(Node& out)
    {
        const qsizetype from = i_;
        while (i_ < s_.size() && QByteArrayView("+-0123456789.eE").contains(s_[i_]))
            ++i_;
        bool ok = false;
        const double d = s_.mid(from, i_ - from).toDouble(&ok);
        out.scalar = d;
        return ok && std::isfinite(d);
    }

    // The first character decides the kind. Blanks are skipped before begin is set, so they belong
    // to the entry's lead and not to the value.
    bool value(Node& out, int depth)
    {
        if (depth > maxDepth)
            return false;
        blanks();
        out.begin = i_;
        const char c = at();
        bool ok = true;
        if (c == '{' || c == '[') {
            ok = container(out, depth, c == '{');
        } else if (c == '"') {
            QString text;
            ok = string(text);
            out.scalar = text;
        } else if (c == 't') {
            ok = literal("true");
            out.scalar = true;
        } else if (c == 'f') {
            ok = literal("false");
            out.scalar = false;
        } else if (c == 'n') {
            ok = literal("null");
            out.scalar = QJsonValue(QJsonValue::Null);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            ok = number(out);
        } else {
            ok = false;
        }
        out.end = i_;
        return ok;
    }

    // Expects i_ on the opening bracket and leaves it just past the closing one. Leads, entries
    // and children are added in step, one of each per round, as the Writer indexes them together.
    bool container(Node& out, int depth, bool object)
    {
        out.kind = object ? Node::Kind::Object : Node::Kind::Array;
        const char close = object ? '}' : ']';
        ++i_;
        qsizetype lead = i_;
        blanks();
        if (at() == close) {
            out.trailBegin = lead;
            ++i_;
            return true;
        }
        for (;;) {
            blanks();
            out.leadBegin.push_back(lead);
            out.entryBegin.push_back(i_);
            if (object) {
                QString key;
                if (!string(key))
                    return false;
                // A key given twice is read differently by different readers: such a text is not edited.
                if (std::find(out.keys.begin(), out.keys.end(), key) != out.keys.end())
                    return false;
                out.keys.push_back(key);
                out.keyEnd.push_back(i_);
                blanks();
                if (at() != ':')
                    return false;
                ++i_;
            }
            Node child;
            if (!value(child, depth + 1))
                return false;
            out.children.push_back(std::move(child));
            // Blanks after a value are kept if the bracket closes next. Before a comma they belong
            // to no entry and disappear if the container is rebuilt.
            const qsizetype trail = i_;
            blanks();
            if (at() == ',') {
                // Another entry must follow a comma: a closing bracket there fails in string() or
                // value(), so a trailing comma is refused.
                lead = ++i_;
                continue;
            }
            if (at() != close)
                return false;
            out.trailBegin = trail;
            ++i_;
            return true;
        }
    }

    const QByteArray& s_;
    qsizetype i_ = 0;
};

// Tells whether a part can be copied as it stands. The order of elements counts in arrays, but the
// order of members in objects does not, so a mere reordering of keys leaves the text unchanged.
bool sameValue(const Node& o, const QJsonValue& t)
{
    switch (o.kind) {
    case Node::Kind::Scalar: return o.scalar == t;
    case Node::Kind::Array: {
        if (!t.isArray() || t.toArray().size() != qsizetype(o.children.size()))
            return false;
        const QJsonArray a = t.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!sameValue(o.children[std::size_t(i)], a[i]))
                return false;
        return true;
    }
    case Node::Kind::Object: {
        // Original keys are unique, so equal sizes and every original key found in the target mean
        // the two key sets are the same.
        if (!t.isObject() || t.toObject().size() != qsizetype(o.children.size()))
            return false;
        const QJsonObject obj = t.toObject();
        for (std::size_t i = 0; i < o.children.size(); ++i) {
            const auto it = obj.constFind(o.keys[i]);
            if (it == obj.constEnd() || !sameValue(o.children[i], *it))
                return false;
        }
        return true;
    }
    }
    return false;
}

// Escapes quotes, backslashes and control characters, and writes everything else as UTF-8, accents
// included. Unescaped stretches are converted whole, which keeps surrogate pairs together.
QByteArray quoted(const QString& text)
{
    QByteArray out = "\"";
    qsizetype run = 0; // start of the characters written as they are
    const auto flush = [&](qsizetype to) { out += QStringView(text).mid(run, to - run).toUtf8(); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        flush(i);
        run = i + 1;
        switch (c) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        default: out += "\\u" + QByteArray::number(c, 16).rightJustified(4, '0');
        }
    }
    flush(text.size());
    return out + '"';
}

QByteArray numberText(double d)
{
    // The 'g' format may switch to an exponent for large whole numbers, so these are written as
    // integers. Below 1e15 a double holds each whole number exactly and fits a qint64.
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QByteArray::number(qint64(d));
    // The shortest digits that read back as the same double, so 0.1 stays 0.1.
    return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

// Paths name places in the target for the key order: "columns" inside "layout" is
// "layout.columns". Array elements add "[]" without an index, so all elements of one array share
// an order.
QString childPath(const QString& path, const QString& key) { return path.isEmpty() ? key : path + u'.' + key; }

using Style = JsonTextEdit::Style;

// Writes values that have no original text to copy. The key order is held by reference and must
// outlive the formatter.
class Formatter {
public:
    Formatter(const JsonKeyOrder& order, Style style) : order_(order), style_(std::move(style)) {}

    QStringList orderedKeys(const QJsonObject& o, const QString& path) const
    {
        // Listed keys come first, in the given order, and the others follow as keys() sorts them.
        // With name, sql listed, an object holding name, role and sql gives name, sql, role. The
        // order function may be empty.
        const QStringList listed = order_ ? order_(path) : QStringList();
        QStringList out;
        for (const QString& k : listed)
            if (o.contains(k))
                out << k;
        for (const QString& k : o.keys())
            if (!listed.contains(k))
                out << k;
        return out;
    }

    // indent is that of the line where the value starts; what is inside goes one unit deeper.
    // compact passes down to nested values, since one line break inside would spoil a one-line
    // container.
    QByteArray format(const QJsonValue& v, const QString& path, const QByteArray& indent, bool compact) const
    {
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            QList<QByteArray> parts;
            for (const QString& k : orderedKeys(o, path))
                parts << quoted(k) + style_.separator + format(o.value(k), childPath(path, k), indent + style_.unit, compact);
            return join('{', parts, '}', indent, compact, style_.padding);
        }
        if (v.isArray()) {
            const QJsonArray a = v.toArray();
            QList<QByteArray> parts;
            for (const QJsonValue& e : a)
                parts << format(e, path + QStringLiteral("[]"), indent + style_.unit, compact);
            return join('[', parts, ']', indent, compact, {});
        }
        switch (v.type()) {
        case QJsonValue::Bool: return v.toBool() ? "true" : "false";
        case QJsonValue::Double: return numberText(v.toDouble());
        case QJsonValue::String: return quoted(v.toString());
        default: return "null";
        }
    }

    const Style& style() const { return style_; }

private:
    QByteArray join(char open, const QList<QByteArray>& parts, char close, const QByteArray& indent, bool compact,
                    const QByteArray& padding) const
    {
        // Without this test an empty container would be spread over two lines or get padding
        // between its brackets.
        if (parts.isEmpty())
            return QByteArray(1, open) + close;
        if (compact)
            return open + padding + parts.join(", ") + padding + close;
        QByteArray out(1, open);
        for (qsizetype i = 0; i < parts.size(); ++i)
            out += (i ? "," : "") + style_.newline + indent + style_.unit + parts[i];
        return out + style_.newline + indent + close;
    }

    const JsonKeyOrder& order_;
    Style style_;
};

} // namespace

// Walks the original tree and the target side by side and returns the merged text. next_ is not
// reset, so each walk from the root needs a new Writer. Text, formatter and chosen set are held by
// reference.
class JsonTextEdit::Writer {
public:
    Writer(const QByteArray& text, const Formatter& formatter, const QSet<int>& chosen)
        : s_(text), f_(formatter), chosen_(chosen)
    {
    }

    int choices() const { return next_; }

    // Equal parts are copied and take no number. Two objects or two arrays are entered, so that
    // the numbers go to the differences inside them; any other mismatch takes one number, and a
    // whole new subtree counts as one.
    QByteArray value(const Node& o, const QJsonValue& t, const QString& path)
    {
        if (sameValue(o, t))
            return span(o.begin, o.end);
        if (o.kind == Node::Kind::Object && t.isObject())
            return object(o, t.toObject(), path);
        if (o.kind == Node::Kind::Array && t.isArray())
            return array(o, t.toArray(), path);
        if (choose())
            return span(o.begin, o.end);
        return f_.format(t, path, lineIndent(o.begin), isInline(o));
    }

private:
    // One member or element of the container being rebuilt: lead holds the blanks before it, body
    // its text from the key, if there is one, to the end of the value. The key stays empty for
    // array elements.
    struct Entry {
        QString key;
        QByteArray lead, body;
    };

    // Counts one difference and tells whether its original side is kept. It has to be called in
    // the same sequence whatever is chosen, otherwise the numbers would not match those counted in
    // the constructor.
    bool choose() { return chosen_.contains(next_++); }
    QByteArray span(qsizetype from, qsizetype to) const { return s_.mid(from, to - from); }

    // The blanks that begin the line holding pos.
    QByteArray lineIndent(qsizetype pos) const
    {
        qsizetype start = pos;
        while (start > 0 && s_[start - 1] != '\n')
            --start;
        qsizetype end = start;
        while (end < s_.size() && (s_[end] == ' ' || s_[end] == '\t'))
            ++end;
        return span(start, end);
    }
    // A container written on one line, with something in it, stays on one line.
    bool isInline(const Node& o) const
    {
        return o.kind != Node::Kind::Scalar && !o.children.empty() && !span(o.begin, o.end).contains('\n');
    }
    QByteArray lead(const Node& o, std::size_t i) const { return span(o.leadBegin[i], o.entryBegin[i]); }
    // The blanks before an entry that has no neighbour in the original to copy them from.
    QByteArray newLead(const Node& o) const { return f_.style().newline + lineIndent(o.begin) + f_.style().unit; }
    // The indentation a new entry's inner lines build on: a lead of a line break and four blanks
    // gives the four blanks. A lead without a line break falls back on the container's line plus
    // one unit.
    QByteArray indentAfter(const QByteArray& lead, const Node& o) const
    {
        const qsizetype nl = lead.lastIndexOf('\n');
        return nl >= 0 ? lead.mid(nl + 1) : lineIndent(o.begin) + f_.style().unit;
    }

    // Puts a container back together with the original blanks before its closing bracket, found at
    // o.end - 1. An originally empty container has no such blanks worth copying, so its bracket
    // goes on a new line at the container's indentation.
    QByteArray assemble(char open, const std::vector<Entry>& entries, const Node& o, char close) const
    {
        if (entries.empty())
            return QByteArray(1, open) + close;
        QByteArray out(1, open);
        for (std::size_t i = 0; i < entries.size(); ++i)
            out += (i ? "," : "") + entries[i].lead + entries[i].body;
        out += o.children.empty() ? f_.style().newline + lineIndent(o.begin) : span(o.trailBegin, o.end - 1);
        return out + close;
    }

    // Original members keep their sequence, and the target's new ones are fitted in between.
    // Members absent from the target are dropped unless chosen.
    QByteArray object(const Node& o, const QJsonObject& t, const QString& path)
    {
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < o.children.size(); ++i) {
            const Node& child = o.children[i];
            const auto it = t.constFind(o.keys[i]);
            // The span from entryBegin to the child's begin carries the key and colon over as
            // written, even when the value changes.
            if (it != t.constEnd())
                entries.push_back({o.keys[i], lead(o, i),
                                   span(o.entryBegin[i], child.begin) + value(child, *it, childPath(path, o.keys[i]))});
            else if (choose()) // kept
                entries.push_back({o.keys[i], lead(o, i), span(o.entryBegin[i], child.end)});
        }
        const QStringList listed = f_.orderedKeys(t, path);
        // A kept member that the target lacks ranks -1, so new keys pass over it.
        const auto rank = [&](const QString& key) { return listed.indexOf(key); };
        const bool compact = isInline(o);
        for (const QString& key : listed) {
            if (std::find(o.keys.begin(), o.keys.end(), key) != o.keys.end())
                continue;
            if (choose()) // left out
                continue;
            // A new key goes before the first entry that ranks after it. With the order title,
            // layout, queries and an original holding title and queries, layout passes title (0 <
            // 1) and stops at queries (2).
            auto at = entries.begin();
            while (at != entries.end() && rank(at->key) < rank(key))
                ++at;
            // The new member borrows the blanks of the entry before it, or of the one it pushes
            // back when it comes first, so members on lines of their own stay that way.
            const QByteArray l = entries.empty() ? newLead(o) : at == entries.begin() ? at->lead : std::prev(at)->lead;
            const QByteArray body = quoted(key) + f_.style().separator +
                                    f_.format(t.value(key), childPath(path, key), indentAfter(l, o), compact);
            entries.insert(at, Entry{key, l, body});
        }
        return assemble('{', entries, o, '}');
    }

    // Elements are matched by position, not by content: going from [1, 2] to [0, 1, 2] counts two
    // changed elements and appends a 2. A change of length takes no number, so added or removed
    // elements follow the target whatever is chosen.
    QByteArray array(const Node& o, const QJsonArray& t, const QString& path)
    {
        const QString elementPath = path + QStringLiteral("[]");
        std::vector<Entry> entries;
        const std::size_t common = std::min(o.children.size(), std::size_t(t.size()));
        for (std::size_t i = 0; i < common; ++i)
            entries.push_back({{}, lead(o, i), value(o.children[i], t[qsizetype(i)], elementPath)});
        // A new element is written like the last one: on one line when that one is.
        const bool compact = isInline(o) || (!o.children.empty() && isInline(o.children.back()));
        const QByteArray l = o.children.empty() ? newLead(o) : lead(o, o.children.size() - 1);
        for (qsizetype i = qsizetype(common); i < t.size(); ++i)
            entries.push_back({{}, l, f_.format(t[i], elementPath, indentAfter(l, o), compact)});
        return assemble('[', entries, o, ']');
    }

    const QByteArray& s_;
    const Formatter& f_;
    const QSet<int>& chosen_;
    int next_ = 0;
};

namespace {

// The first entry written on a line of its own tells the indentation step; the first member the
// spacing around its colon; the first object on one line the blanks inside its braces.
void learnStyle(const QByteArray& s, const Node& n, Style& style, bool& unitKnown, bool& separatorKnown,
                bool& paddingKnown)
{
    // A one-line object shows its padding in the blanks after the opening brace: one blank for {
    // "a": 1 }, nothing for {"a": 1}.
    if (!paddingKnown && n.kind == Node::Kind::Object && !n.children.empty()) {
        const QByteArray lead = s.mid(n.leadBegin[0], n.entryBegin[0] - n.leadBegin[0]);
        if (!s.mid(n.begin, n.end - n.begin).contains('\n')) {
            style.padding = lead;
            paddingKnown = true;
        }
    }
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        // Each habit is taken from the first place that shows it, in document order; the flags are
        // shared by the recursion so that later places do not override it.
        if (!unitKnown) {
            const QByteArray lead = s.mid(n.leadBegin[i], n.entryBegin[i] - n.leadBegin[i]);
            const qsizetype nl = lead.lastIndexOf('\n');
            if (nl >= 0) {
                qsizetype start = n.begin;
                while (start > 0 && s[start - 1] != '\n')
                    --start;
                qsizetype end = start;
                while (end < s.size() && (s[end] == ' ' || s[end] == '\t'))
                    ++end;
                const QByteArray outer = s.mid(start, end - start), inner = lead.mid(nl + 1);
                // The entry's indentation must extend that of the line its container starts on,
                // and the surplus is the step: two blanks outside and four inside give a unit of
                // two. Otherwise the search goes on with the next entry.
                if (inner.size() > outer.size() && inner.startsWith(outer)) {
                    style.unit = inner.mid(outer.size());
                    unitKnown = true;
                }
            }
        }
        if (!separatorKnown && n.kind == Node::Kind::Object) {
            const QByteArray between = s.mid(n.keyEnd[i], n.children[i].begin - n.keyEnd[i]);
            // A value written on the line below its key would put a line break into every new
            // member, so such a pair is skipped.
            if (!between.contains('\n')) {
                style.separator = between;
                separatorKnown = true;
            }
        }
        learnStyle(s, n.children[i], style, unitKnown, separatorKnown, paddingKnown);
    }
}

} // namespace

// Writes a value from nothing, one entry per line, starting with an empty path and no indentation,
// and ends the text with a line break.
QByteArray formatJson(const QJsonValue& value, const JsonKeyOrder& order, const QByteArray& indentUnit)
{
    Style style;
    style.unit = indentUnit;
    return Formatter(order, style).format(value, {}, {}, false) + '\n';
}

JsonTextEdit::JsonTextEdit(const QByteArray& original, QJsonValue target, JsonKeyOrder order)
    : original_(original), target_(std::move(target)), order_(std::move(order))
{
    auto root = std::make_unique<Node>();
    // The parser reads the member original_, since the positions in the tree are used on it again
    // in text().
    if (!Parser(original_).document(*root))
        return;
    root_ = std::move(root);
    Style style;
    // One CRLF anywhere in the original is enough for new lines to be written with it.
    if (original_.contains("\r\n"))
        style.newline = "\r\n";
    bool unitKnown = false, separatorKnown = false, paddingKnown = false;
    learnStyle(original_, *root_, style, unitKnown, separatorKnown, paddingKnown);
    style_ = std::make_unique<Style>(style);
    const QSet<int> none;
    const Formatter formatter(order_, *style_);
    Writer counter(original_, formatter, none);
    // A trial walk with nothing chosen: its text is thrown away and the count of differences is
    // kept. Valid numbers run from 0 to choices_ - 1.
    counter.value(*root_, target_, {});
    choices_ = counter.choices();
}

JsonTextEdit::~JsonTextEdit() = default;

bool JsonTextEdit::readOriginal() const noexcept { return bool(root_); }

// Each call walks afresh from the same tree and target, so different selections can be tried in
// turn. Numbers that match no difference have no effect.
QByteArray JsonTextEdit::text(const QSet<int>& chosen) const
{
    if (!root_)
        return formatJson(target_, order_);
    const Formatter formatter(order_, *style_);
    Writer writer(original_, formatter, chosen);
    // The bytes outside the root value, such as a byte-order mark or a final line break, are
    // carried over from the original.
    return original_.left(root_->begin) + writer.value(*root_, target_, {}) + original_.mid(root_->end);
}

} // namespace host
