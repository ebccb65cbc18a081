#include "host/report/windows/pdf_pages.h"

#include <QFile>
#include <QIODevice>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace host {

namespace {

// Bounds on what a file may ask of the reader before it is opened whole instead.
constexpr quint32 kMostObjects = 1u << 24;
constexpr int kMostPages = 1 << 22;
constexpr int kDeepestTree = 32;
constexpr int kDeepestValue = 64;

struct Ref {
    quint32 num = 0;
    quint16 gen = 0;
};

// One object's line in the cross-reference table.
struct Entry {
    quint32 num = 0;
    quint16 gen = 0;
    qint64 offset = 0;
};

// Random reads of the file, a block at a time.
class Reader {
public:
    Reader(QFile& file, qint64 block) : file_(file), size_(file.size()), kBlock(block) {}
    qint64 size() const { return size_; }
    // The byte at pos, or -1 past the end or on a read error.
    int at(qint64 pos)
    {
        if (pos < 0 || pos >= size_)
            return -1;
        if (pos < start_ || pos >= start_ + block_.size()) {
            start_ = pos - pos % kBlock;
            block_.resize(kBlock);
            if (!file_.seek(start_)) {
                block_.clear();
                return -1;
            }
            const qint64 n = file_.read(block_.data(), kBlock);
            block_.resize(std::max<qint64>(n, 0));
            if (pos >= start_ + block_.size())
                return -1;
        }
        return uchar(block_[pos - start_]);
    }
    QByteArray bytes(qint64 pos, qint64 n)
    {
        if (at(pos) >= 0 && pos + n <= start_ + block_.size())
            return block_.mid(pos - start_, n);
        QByteArray out;
        out.reserve(n);
        for (qint64 i = 0; i < n; ++i) {
            const int c = at(pos + i);
            if (c < 0)
                break;
            out.append(char(c));
        }
        return out;
    }

private:
    QFile& file_;
    qint64 size_;
    const qint64 kBlock;
    qint64 start_ = 0;
    QByteArray block_;
};

bool isSpace(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool isDelimiter(int c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}

// The tokens of PDF's object syntax, as far as finding references needs them.
struct Token {
    enum Kind { End, Integer, Real, Name, Word, String, DictOpen, DictClose, ArrayOpen, ArrayClose, Bad } kind = End;
    qint64 value = 0;   // Integer
    QByteArray text;    // Name (without '/'), Word
    qint64 start = 0;   // where it begins in the file
    qint64 end = 0;     // just past it
};

class Lexer {
public:
    Lexer(Reader& r, qint64 pos) : r_(r), pos_(pos) {}
    qint64 pos() const { return pos_; }
    void seek(qint64 pos) { pos_ = pos; }

    Token next()
    {
        skipSpace();
        Token t;
        t.start = pos_;
        const int c = r_.at(pos_);
        if (c < 0) {
            t.kind = Token::End;
        } else if (c == '/') {
            t.kind = Token::Name;
            t.text = word(++pos_);
        } else if (c == '<' && r_.at(pos_ + 1) == '<') {
            pos_ += 2;
            t.kind = Token::DictOpen;
        } else if (c == '>' && r_.at(pos_ + 1) == '>') {
            pos_ += 2;
            t.kind = Token::DictClose;
        } else if (c == '[') {
            ++pos_;
            t.kind = Token::ArrayOpen;
        } else if (c == ']') {
            ++pos_;
            t.kind = Token::ArrayClose;
        } else if (c == '(') {
            t.kind = literalString() ? Token::String : Token::Bad;
        } else if (c == '<') {
            t.kind = hexString() ? Token::String : Token::Bad;
        } else if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            number(t);
        } else if (isDelimiter(c)) {
            t.kind = Token::Bad;
        } else {
            t.kind = Token::Word;
            t.text = word(pos_);
        }
        t.end = pos_;
        return t;
    }

private:
    // The regular characters from start on; the lexer moves past them.
    QByteArray word(qint64 start)
    {
        for (int d; (d = r_.at(pos_)) >= 0 && !isSpace(d) && !isDelimiter(d);)
            ++pos_;
        return r_.bytes(start, pos_ - start);
    }
    void skipSpace()
    {
        for (;;) {
            const int c = r_.at(pos_);
            if (isSpace(c)) {
                ++pos_;
            } else if (c == '%') {
                for (int d; (d = r_.at(pos_)) >= 0 && d != '\n' && d != '\r'; ++pos_) {
                }
            } else {
                return;
            }
        }
    }
    bool literalString()
    {
        int depth = 0;
        for (int c; (c = r_.at(pos_)) >= 0; ++pos_) {
            if (c == '\\') {
                ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++pos_;
                return true;
            }
        }
        return false;
    }
    bool hexString()
    {
        for (int c; (c = r_.at(++pos_)) >= 0;) {
            if (c == '>') {
                ++pos_;
                return true;
            }
            if (!isSpace(c) && !std::isxdigit(c))
                return false;
        }
        return false;
    }
    void number(Token& t)
    {
        bool real = false, digits = false, negative = false, big = false;
        qint64 value = 0;
        for (int c; (c = r_.at(pos_)) >= 0; ++pos_) {
            if (c == '.') {
                real = true;
            } else if (c >= '0' && c <= '9') {
                digits = true;
                if (!real && !big) {
                    value = value * 10 + (c - '0');
                    big = value > (qint64(1) << 40);
                }
            } else if ((c == '+' || c == '-') && pos_ == t.start) {
                negative = c == '-';
            } else {
                break;
            }
        }
        t.value = negative ? -value : value;
        t.kind = !digits ? Token::Bad : real || big ? Token::Real : Token::Integer;
    }

    Reader& r_;
    qint64 pos_;
};

// Reads values: a reference where one stands, the references inside anything else.
class Parser {
public:
    Parser(Reader& r, qint64 pos) : lex_(r, pos) {}
    qint64 pos() const { return lex_.pos(); }

    // "N G obj" at the parser's place, for the object expected.
    bool objectHeader(const Ref& expected)
    {
        const Token n = lex_.next(), g = lex_.next(), obj = lex_.next();
        return n.kind == Token::Integer && g.kind == Token::Integer && obj.kind == Token::Word && obj.text == "obj" &&
               n.value == expected.num && g.value == expected.gen;
    }

    // One value; each reference in it goes to onRef. A reference alone comes back as the result.
    // The value's first and last byte positions go to span.
    template <class OnRef>
    std::optional<Token> value(OnRef&& onRef, std::optional<Ref>* alone = nullptr, std::pair<qint64, qint64>* span = nullptr,
                               int depth = 0)
    {
        if (depth > kDeepestValue)
            return std::nullopt;
        const Token t = lex_.next();
        if (span)
            *span = {t.start, t.end};
        switch (t.kind) {
        case Token::Integer: {
            // "N G R" is a reference; anything else leaves the two numbers' follower unread.
            const qint64 after = lex_.pos();
            const Token g = lex_.next();
            if (g.kind == Token::Integer) {
                const Token r = lex_.next();
                if (r.kind == Token::Word && r.text == "R" && t.value > 0 && t.value < kMostObjects && g.value >= 0 &&
                    g.value <= 65535) {
                    const Ref ref{quint32(t.value), quint16(g.value)};
                    onRef(ref);
                    if (alone)
                        *alone = ref;
                    if (span)
                        span->second = r.end;
                    return r;
                }
            }
            lex_.seek(after);
            return t;
        }
        case Token::Real:
        case Token::Name:
        case Token::String: return t;
        case Token::Word:
            if (t.text == "true" || t.text == "false" || t.text == "null")
                return t;
            return std::nullopt;
        case Token::ArrayOpen:
            for (;;) {
                const qint64 at = lex_.pos();
                const Token p = lex_.next();
                if (p.kind == Token::ArrayClose) {
                    if (span)
                        span->second = p.end;
                    return t;
                }
                lex_.seek(at);
                if (!value(onRef, nullptr, nullptr, depth + 1))
                    return std::nullopt;
            }
        case Token::DictOpen: {
            const bool ok = dict([&](const QByteArray&) { return value(onRef, nullptr, nullptr, depth + 1).has_value(); });
            if (!ok)
                return std::nullopt;
            if (span)
                span->second = lex_.pos();
            return t;
        }
        default: return std::nullopt;
        }
    }
    template <class OnRef>
    std::optional<Token> value(OnRef&& onRef, std::pair<qint64, qint64>* span)
    {
        return value(onRef, nullptr, span);
    }

    // A dictionary's entries, its "<<" already read: onKey reads each key's value.
    template <class OnKey>
    bool dict(OnKey&& onKey)
    {
        for (;;) {
            const Token k = lex_.next();
            if (k.kind == Token::DictClose)
                return true;
            if (k.kind != Token::Name || !onKey(k.text))
                return false;
        }
    }
    // "<<" and the entries.
    template <class OnKey>
    bool dictionary(OnKey&& onKey)
    {
        return lex_.next().kind == Token::DictOpen && dict(onKey);
    }

    Token next() { return lex_.next(); }

private:
    Lexer lex_;
};

constexpr auto kNoRefs = [](const Ref&) {};

// The keys a page takes from the tree above it.
bool inheritable(const QByteArray& key)
{
    return key == "Resources" || key == "MediaBox" || key == "CropBox" || key == "Rotate";
}

// The file's structure, as far as cutting it in stretches needs it.
struct Layout {
    qint64 bodyEnd = 0; // where the cross-reference table begins: every object lies before it
    struct Section {
        quint32 first = 0, count = 0;
        qint64 pos = 0;
    };
    std::vector<Section> sections;
    quint32 size = 0;          // the trailer's /Size
    Ref root;                  // the catalogue
    QByteArray info, id;       // the trailer's /Info and /ID, as written
    Ref pagesRoot;             // the page tree's root, written anew for each stretch
    QByteArray inherited;      // what the root gives every page, as written
    std::vector<Ref> pages;    // every page, in order
    std::vector<Entry> shared; // every object that is neither a page nor a page's own content
};

class LayoutReader {
public:
    // Objects are read a little at a time (a page's dictionary is short, and the next one lies
    // kilobytes on), the table in long runs.
    explicit LayoutReader(QFile& file) : r_(file, 1024), lines_(file, 32 * 1024) {}

    std::optional<Layout> read()
    {
        Layout l;
        if (!table(l) || !trailer(l))
            return std::nullopt;
        std::optional<Entry> catalog = entry(l, l.root.num);
        if (!catalog || catalog->gen != l.root.gen)
            return std::nullopt;
        std::optional<Ref> pages;
        Parser p(r_, catalog->offset);
        if (!p.objectHeader(l.root) || !p.dictionary([&](const QByteArray& key) {
                std::optional<Ref> ref;
                if (!p.value(kNoRefs, &ref))
                    return false;
                if (key == "Pages")
                    pages = ref;
                return true;
            }))
            return std::nullopt;
        if (!pages)
            return std::nullopt;
        l.pagesRoot = *pages;
        use_.assign(l.size, kUnused);
        if (!tree(l, *pages, 0) || l.pages.empty())
            return std::nullopt;
        l.pages.shrink_to_fit(); // kept while the file is open: 8 bytes a page
        // Everything else the table lists stays named in every stretch.
        for (const Layout::Section& s : l.sections)
            for (quint32 i = 0; i < s.count; ++i) {
                const quint32 num = s.first + i;
                if (num == 0 || num >= l.size || use_[num] == kPage || use_[num] == kContent || num == l.pagesRoot.num)
                    continue;
                std::optional<Entry> e = lineOf(s, num);
                if (!e)
                    return std::nullopt;
                if (e->offset > 0)
                    l.shared.push_back(*e);
            }
        use_.clear();
        use_.shrink_to_fit();
        return l;
    }

    // The object's line in the table; nullopt when it is not in use or the line is malformed.
    std::optional<Entry> entry(const Layout& l, quint32 num)
    {
        for (const Layout::Section& s : l.sections)
            if (num >= s.first && num - s.first < s.count)
                return lineOf(s, num);
        return std::nullopt;
    }

    // The references under /Contents of the page.
    bool contentsOf(const Layout& l, const Ref& page, std::vector<Ref>& out)
    {
        return pageDict(l, page, [&](const QByteArray& key, const Ref& ref) {
            if (key == "Contents")
                out.push_back(ref);
        });
    }

private:
    enum Use : uchar { kUnused, kPage, kTree, kContent, kShared };

    // Where a table line lies, and the line read: 10 digits, 5 digits, n or f, two ending bytes.
    std::optional<Entry> lineOf(const Layout::Section& s, quint32 num)
    {
        const QByteArray line = lines_.bytes(s.pos + 20 * qint64(num - s.first), 20);
        if (line.size() != 20 || line[10] != ' ' || line[16] != ' ')
            return std::nullopt;
        bool okOffset = false, okGen = false;
        const qint64 offset = line.left(10).toLongLong(&okOffset);
        const int gen = line.mid(11, 5).toInt(&okGen);
        if (!okOffset || !okGen || gen > 65535)
            return std::nullopt;
        if (line[17] != 'n')
            return line[17] == 'f' ? std::optional<Entry>(Entry{num, quint16(gen), 0}) : std::nullopt;
        return Entry{num, quint16(gen), offset};
    }

    bool table(Layout& l)
    {
        // "startxref", the table's place, and "%%EOF" end the file.
        const qint64 tailFrom = std::max<qint64>(0, r_.size() - 1024);
        const QByteArray tail = r_.bytes(tailFrom, r_.size() - tailFrom);
        const qsizetype at = tail.lastIndexOf("startxref");
        if (at < 0)
            return false;
        Lexer lex(r_, tailFrom + at + 9);
        const Token where = lex.next();
        if (where.kind != Token::Integer || where.value <= 0 || where.value >= r_.size())
            return false;
        l.bodyEnd = where.value;
        lex.seek(where.value);
        const Token xref = lex.next();
        if (xref.kind != Token::Word || xref.text != "xref")
            return false; // a table in a stream, or no table there
        for (;;) {
            const Token first = lex.next();
            if (first.kind == Token::Word && first.text == "trailer")
                break;
            const Token count = lex.next();
            if (first.kind != Token::Integer || count.kind != Token::Integer || first.value < 0 || count.value < 0 ||
                first.value + count.value > kMostObjects)
                return false;
            // The lines begin after the count's line ends.
            qint64 pos = count.end;
            while (r_.at(pos) == ' ')
                ++pos;
            if (r_.at(pos) == '\r')
                ++pos;
            if (r_.at(pos) == '\n')
                ++pos;
            l.sections.push_back({quint32(first.value), quint32(count.value), pos});
            lex.seek(pos + 20 * count.value);
            if (lex.pos() > r_.size())
                return false;
        }
        trailerAt_ = lex.pos();
        return !l.sections.empty();
    }

    bool trailer(Layout& l)
    {
        Parser p(r_, trailerAt_);
        bool plain = true;
        std::optional<Ref> root;
        const bool ok = p.dictionary([&](const QByteArray& key) {
            std::optional<Ref> ref;
            std::pair<qint64, qint64> span;
            const std::optional<Token> v = p.value(kNoRefs, &ref, &span);
            if (!v)
                return false;
            if (key == "Size")
                l.size = v->kind == Token::Integer && v->value > 0 && v->value <= kMostObjects ? quint32(v->value) : 0;
            else if (key == "Root")
                root = ref;
            else if (key == "Info")
                l.info = r_.bytes(span.first, span.second - span.first);
            else if (key == "ID")
                l.id = r_.bytes(span.first, span.second - span.first);
            else if (key == "Prev" || key == "XRefStm" || key == "Encrypt")
                plain = false; // updates appended, a second table, or encryption: opened whole
            return true;
        });
        if (!ok || !plain || !root || l.size == 0)
            return false;
        l.root = *root;
        for (const Layout::Section& s : l.sections)
            if (s.first + s.count > l.size)
                return false;
        return true;
    }

    // A page's dictionary, each reference in it (but its parent) given to onRef with its key.
    template <class OnRef>
    bool pageDict(const Layout& l, const Ref& page, OnRef&& onRef)
    {
        const std::optional<Entry> e = entry(l, page.num);
        if (!e || e->offset <= 0 || e->offset >= l.bodyEnd || e->gen != page.gen)
            return false;
        Parser p(r_, e->offset);
        return p.objectHeader(page) && p.dictionary([&](const QByteArray& key) {
            if (key == "Parent")
                return p.value(kNoRefs).has_value();
            return p.value([&](const Ref& ref) { onRef(key, ref); }).has_value();
        });
    }

    bool tree(Layout& l, const Ref& node, int depth)
    {
        if (depth > kDeepestTree || node.num >= l.size || use_[node.num] != kUnused)
            return false; // too deep, or a cycle
        const std::optional<Entry> e = entry(l, node.num);
        if (!e || e->offset <= 0 || e->offset >= l.bodyEnd || e->gen != node.gen)
            return false;
        Parser p(r_, e->offset);
        bool hasKids = false, isPage = false;
        std::vector<Ref> kids;
        std::vector<std::pair<bool, Ref>> named; // (under /Contents, reference)
        QByteArray inherited;
        if (!p.objectHeader(node) || !p.dictionary([&](const QByteArray& key) {
                std::pair<qint64, qint64> span;
                std::optional<Token> v;
                if (key == "Kids") {
                    hasKids = true;
                    v = p.value([&](const Ref& ref) { kids.push_back(ref); });
                } else if (key == "Parent") {
                    v = p.value(kNoRefs);
                } else {
                    const bool contents = key == "Contents";
                    v = p.value([&](const Ref& ref) { named.emplace_back(contents, ref); }, &span);
                    if (v && key == "Type" && v->kind == Token::Name && v->text == "Page")
                        isPage = true;
                    if (v && depth == 0 && inheritable(key)) {
                        inherited.append('/').append(key).append(' ');
                        inherited.append(r_.bytes(span.first, span.second - span.first));
                    }
                }
                return v.has_value();
            }))
            return false;
        if (isPage || !hasKids) {
            // A page. What it names under /Contents is its own, unless something else names it too.
            if (int(l.pages.size()) >= kMostPages)
                return false;
            use_[node.num] = kPage;
            l.pages.push_back(node);
            for (const auto& [contents, ref] : named) {
                if (ref.num >= l.size)
                    continue;
                uchar& u = use_[ref.num];
                if (contents && u == kUnused)
                    u = kContent;
                else if (u == kUnused || u == kContent)
                    u = kShared;
            }
            return true;
        }
        use_[node.num] = kTree;
        if (depth == 0)
            l.inherited = inherited;
        for (const Ref& kid : kids)
            if (!tree(l, kid, depth + 1))
                return false;
        return true;
    }

    Reader r_;
    Reader lines_; // the table's lines, read beside the objects they point to
    qint64 trailerAt_ = 0;
    std::vector<uchar> use_;
};

// The file as the engine sees it: its own bytes up to its cross-reference table, then a page
// tree and a table naming one stretch of pages.
class StretchDevice : public QIODevice {
public:
    explicit StretchDevice(QFile& file) : file_(file) {}
    void show(qint64 bodyEnd, QByteArray tail)
    {
        close();
        bodyEnd_ = bodyEnd;
        tail_ = std::move(tail);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return bodyEnd_ + tail_.size(); }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        qint64 at = pos(), done = 0;
        if (at < bodyEnd_) {
            const qint64 n = std::min(most, bodyEnd_ - at);
            if (!file_.seek(at))
                return -1;
            const qint64 got = file_.read(data, n);
            if (got < 0)
                return -1;
            done += got;
            if (got < n)
                return done;
            at += got;
        }
        if (done < most && at >= bodyEnd_ && at < size()) {
            const qint64 n = std::min(most - done, size() - at);
            std::copy_n(tail_.constData() + (at - bodyEnd_), n, data + done);
            done += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile& file_;
    qint64 bodyEnd_ = 0;
    QByteArray tail_;
};

void appendEntry(QByteArray& out, qint64 offset, int gen, char kind)
{
    char line[21];
    std::snprintf(line, sizeof line, "%010lld %05d %c\r\n", static_cast<long long>(offset), gen, kind);
    out.append(line, 20);
}

} // namespace

struct PdfPages::Private {
    QFile file;
    QPdfDocument document;
    int stretch = kStretch;
    std::optional<Layout> layout;
    std::unique_ptr<LayoutReader> reader;
    std::unique_ptr<StretchDevice> device;
    int first = 0, count = 0; // the stretch the engine holds
    bool open = false;

    bool holds(int page) const { return page >= first && page < first + count; }

    // The stretch around page, given to the engine.
    bool show(int page)
    {
        if (holds(page))
            return true;
        const int total = int(layout->pages.size());
        const int from = std::clamp(page - stretch / 2, 0, std::max(0, total - stretch));
        const int to = std::min(total, from + stretch);
        std::vector<Entry> named = layout->shared;
        QByteArray tail;
        const qint64 rootAt = layout->bodyEnd;
        tail.append(QByteArray::number(layout->pagesRoot.num) + ' ' + QByteArray::number(layout->pagesRoot.gen) +
                    " obj\n<</Type/Pages/Count " + QByteArray::number(to - from) + "/Kids[");
        for (int i = from; i < to; ++i) {
            const Ref& p = layout->pages[std::size_t(i)];
            tail.append(QByteArray::number(p.num) + ' ' + QByteArray::number(p.gen) + " R ");
            std::vector<Ref> own{p};
            if (!reader->contentsOf(*layout, p, own))
                return false;
            for (const Ref& r : own) {
                const std::optional<Entry> e = reader->entry(*layout, r.num);
                if (e && e->offset > 0 && e->offset < layout->bodyEnd)
                    named.push_back(*e);
            }
        }
        tail.append(']');
        tail.append(layout->inherited);
        tail.append(">>\nendobj\n");
        named.push_back(Entry{layout->pagesRoot.num, layout->pagesRoot.gen, rootAt});
        std::sort(named.begin(), named.end(), [](const Entry& a, const Entry& b) { return a.num < b.num; });
        named.erase(std::unique(named.begin(), named.end(), [](const Entry& a, const Entry& b) { return a.num == b.num; }),
                    named.end());

        const qint64 xrefAt = layout->bodyEnd + tail.size();
        tail.append("xref\n0 1\n");
        appendEntry(tail, 0, 65535, 'f');
        for (std::size_t i = 0; i < named.size();) {
            std::size_t j = i + 1;
            while (j < named.size() && named[j].num == named[j - 1].num + 1)
                ++j;
            tail.append(QByteArray::number(named[i].num) + ' ' + QByteArray::number(qulonglong(j - i)) + '\n');
            for (; i < j; ++i)
                appendEntry(tail, named[i].offset, named[i].gen, 'n');
        }
        tail.append("trailer\n<</Size " + QByteArray::number(layout->size) + "/Root " + QByteArray::number(layout->root.num) +
                    ' ' + QByteArray::number(layout->root.gen) + " R");
        if (!layout->info.isEmpty())
            tail.append("/Info " + layout->info);
        if (!layout->id.isEmpty())
            tail.append("/ID " + layout->id);
        tail.append(">>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n");

        document.close();
        device->show(layout->bodyEnd, std::move(tail));
        document.load(device.get());
        first = from;
        count = document.status() == QPdfDocument::Status::Ready ? document.pageCount() : 0;
        return count == to - from;
    }

    // The engine's page for one of the file's, or -1.
    int local(int page)
    {
        if (!open || page < 0 || page >= (layout ? int(layout->pages.size()) : count))
            return -1;
        if (layout && !show(page)) {
            count = 0;
            return -1;
        }
        return page - first;
    }
};

PdfPages::PdfPages(const QString& fileName, int stretch) : d(std::make_unique<Private>())
{
    d->stretch = std::max(1, stretch);
    d->file.setFileName(fileName);
    if (!d->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    d->reader = std::make_unique<LayoutReader>(d->file);
    d->layout = d->reader->read();
    if (d->layout && int(d->layout->pages.size()) > d->stretch) {
        d->device = std::make_unique<StretchDevice>(d->file);
        d->first = d->count = 0;
        d->open = true;
        // The first stretch must open, or the file is opened whole after all.
        if (d->show(0))
            return;
        d->document.close();
        d->device.reset();
    }
    d->layout.reset();
    d->reader.reset();
    d->file.close();
    d->first = 0;
    d->open = d->document.load(fileName) == QPdfDocument::Error::None && d->document.pageCount() > 0;
    d->count = d->open ? d->document.pageCount() : 0;
}

PdfPages::~PdfPages()
{
    d->document.close();
}

bool PdfPages::isOpen() const { return d->open; }
int PdfPages::pageCount() const { return !d->open ? 0 : d->layout ? int(d->layout->pages.size()) : d->count; }
int PdfPages::pagesHeld() const { return d->count; }
bool PdfPages::inStretches() const { return d->layout.has_value(); }

QSizeF PdfPages::pageSize(int page)
{
    const int local = d->local(page);
    return local < 0 ? QSizeF() : d->document.pagePointSize(local);
}

QImage PdfPages::render(int page, QSize size, QRect clip)
{
    const int local = d->local(page);
    if (local < 0 || size.isEmpty())
        return {};
    if (clip.isNull() || clip.contains(QRect(QPoint(), size)))
        return d->document.render(local, size);
    clip = clip.intersected(QRect(QPoint(), size));
    if (clip.width() < 2 || clip.height() < 2)
        return {};
    // The engine draws a part through a matrix that scales the page by (clip - 1) / clip pixels
    // and by its whole points over its size in points: asked a page that much larger, it draws the
    // part at the size wanted (within the rounding of that size, a fraction of a pixel).
    const QSizeF points = d->document.pagePointSize(local);
    const auto larger = [](int length, int part, qreal pts) {
        const qreal whole = std::floor(pts);
        return qRound(length * qreal(part) / (part - 1) * (whole >= 1 ? pts / whole : 1.0));
    };
    QPdfDocumentRenderOptions options;
    options.setScaledClipRect(clip);
    options.setScaledSize(QSize(larger(size.width(), clip.width(), points.width()),
                                larger(size.height(), clip.height(), points.height())));
    return d->document.render(local, clip.size(), options);
}

} // namespace host
