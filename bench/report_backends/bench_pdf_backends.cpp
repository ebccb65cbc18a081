// The PDF back ends against each other, each writing the same laid-out report: the main
// cash-flow report over the whole year of the demo database grown to 100,000 entries
// (--entries=N for another size). Each variant runs in a child process of its own (this program
// again with --child), so that its time and peak memory are its own; its file is then read back
// with poppler's tools for what the report needs: fonts embedded as subsets with a ToUnicode map,
// accents extracted right, and "Página 1 de N".
//
//   bench_pdf_backends [--entries=N] [--runs=N]
#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/report/layout/pdf/pdf_writer.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/report/layout/report_lines.h"
#include "host/report/layout/report_pages.h"
#include "host/report/run/report_run.h"
#include "params/binding.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

using host::PageFont;
using host::ReportFonts;

// The layout's coordinates start inside the margins. The cairo and libHaru back ends add this to
// each position, and writeVariant() takes it twice from each page dimension to get the area to
// fill.
constexpr double kMargin = 28.35;

// The file fontconfig resolves for a face, for the libraries that open fonts by file.
QByteArray fontFile(const char* family, bool bold)
{
    // The two substitutions must come before FcFontMatch, which expects a pattern with the
    // configuration's rules and defaults applied. Fontconfig answers with its closest match, so
    // the file may be of another family when the one asked for is not installed. The name belongs
    // to the match and is copied before that is destroyed; with no match the result is empty.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QByteArray file;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch)
        file = reinterpret_cast<const char*>(name);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// ---------------------------------------------------------------- cairo's PDF surface

// Cairo writes each page as it is finished and cannot come back to one: "Página x de y" needs
// the count before the first page, from a counting pass over the rows.
class CairoBackEnd final : public host::PageBackEnd {
public:
    CairoBackEnd(const QString& file, double width, double height, const ReportFonts& fonts, int pages)
        : fonts_(fonts), pages_(pages)
    {
        surface_ = cairo_pdf_surface_create(QFile::encodeName(file).constData(), width, height);
        cr_ = cairo_create(surface_);
        // Cairo finds these faces by family name on its own, so this back end has no need of
        // fontFile().
        regular_ = cairo_toy_font_face_create("Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        bold_ = cairo_toy_font_face_create("Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_source_rgb(cr_, 0, 0, 0);
    }
    // Finishing the surface writes the end of the PDF, so the file is complete only once this
    // object is gone. The context is released first, since nothing can be drawn on a finished
    // surface.
    ~CairoBackEnd() override
    {
        cairo_font_face_destroy(regular_);
        cairo_font_face_destroy(bold_);
        cairo_destroy(cr_);
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
    }
    // No PageFont is selected at this point, so the first text of each page sets its face and size
    // again.
    void beginPage(int) override { font_ = -1; }
    void text(PageFont font, double x, double baseline, QStringView text) override
    {
        const int f = int(font);
        // Face and size are set only when the font changes, which spares two calls for each
        // further text in the same font.
        if (f != font_) {
            const bool bold = font == PageFont::Bold || font == PageFont::Title;
            cairo_set_font_face(cr_, bold ? bold_ : regular_);
            cairo_set_font_size(cr_, ReportFonts::size(font));
            font_ = f;
        }
        // Cairo's y grows downwards like the layout's, so adding the margin is enough, and
        // show_text takes the point as the start of the baseline.
        cairo_move_to(cr_, kMargin + x, kMargin + baseline);
        cairo_show_text(cr_, text.toUtf8().constData());
    }
    void rule(double x1, double x2, double y, double thickness) override
    {
        cairo_set_line_width(cr_, thickness);
        cairo_move_to(cr_, kMargin + x1, kMargin + y);
        cairo_line_to(cr_, kMargin + x2, kMargin + y);
        // Stroking also clears the current path, so the next rule starts from nothing and does not
        // draw this one again.
        cairo_stroke(cr_);
    }
    // The comparison is of the pages of lines; a chart band is left blank here.
    void box(double, double, double, double, double, double, QStringView) override {}
    void path(const std::vector<QPointF>&, double, double, bool) override {}
    void pageNumber(PageFont font, double right, double baseline, int page) override
    {
        // The text ends at the right edge given: with right at 500 and a text 60 wide it starts at
        // 440. The width comes from the report's own font metrics, not from cairo.
        const QString t = host::pageNumberText(page, pages_);
        text(font, right - fonts_.width(font, t), baseline, t);
    }
    // Emits the page and clears it for the next one; after this it can no longer be changed, which
    // is why pages_ has to be known from the start.
    void endPage() override { cairo_show_page(cr_); }

private:
    // Held by reference: the fonts must outlive the back end.
    const ReportFonts& fonts_;
    int pages_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    cairo_font_face_t *regular_ = nullptr, *bold_ = nullptr;
    int font_ = -1;
};

// ---------------------------------------------------------------- libHaru

// libHaru holds the whole document until it is saved, so the page numbers can be added to each
// page at the end, after the one pass.
class HaruBackEnd final : public host::PageBackEnd {
public:
    HaruBackEnd(double width, double height, const ReportFonts& fonts) : fonts_(fonts), width_(width), height_(height)
    {
        // With this handler installed, an error inside libHaru arrives as an exception, so the
        // calls in this class do not test their return status.
        pdf_ = HPDF_New(&HaruBackEnd::failed, nullptr);
        HPDF_SetCompressionMode(pdf_, HPDF_COMP_ALL);
        // Makes the "UTF-8" encoding known to the document. It must come before HPDF_GetFont asks
        // for that encoding by name.
        HPDF_UseUTFEncodings(pdf_);
        // HPDF_TRUE asks for the font to be embedded. The name returned is the one the document
        // registered the font under, and HPDF_GetFont needs it.
        const char* regular = HPDF_LoadTTFontFromFile(pdf_, fontFile("Liberation Sans", false).constData(), HPDF_TRUE);
        const char* bold = HPDF_LoadTTFontFromFile(pdf_, fontFile("Liberation Sans", true).constData(), HPDF_TRUE);
        regular_ = HPDF_GetFont(pdf_, regular, "UTF-8");
        bold_ = HPDF_GetFont(pdf_, bold, "UTF-8");
    }
    ~HaruBackEnd() override { HPDF_Free(pdf_); }
    void beginPage(int) override
    {
        page_ = HPDF_AddPage(pdf_);
        HPDF_Page_SetWidth(page_, HPDF_REAL(width_));
        HPDF_Page_SetHeight(page_, HPDF_REAL(height_));
        inText_ = false;
    }
    void text(PageFont font, double x, double baseline, QStringView text) override { show(page_, font, x, baseline, text); }
    void rule(double x1, double x2, double y, double thickness) override
    {
        // PDF allows no path drawing inside a text object, so one left open by show() is ended
        // first. The next text opens another.
        if (inText_) {
            HPDF_Page_EndText(page_);
            inText_ = false;
        }
        HPDF_Page_SetLineWidth(page_, HPDF_REAL(thickness));
        // PDF measures y from the bottom of the page, the layout from the top. On a page 600 high,
        // a rule at y 100 goes to 600 - 28.35 - 100 = 471.65.
        HPDF_Page_MoveTo(page_, HPDF_REAL(kMargin + x1), HPDF_REAL(height_ - kMargin - y));
        HPDF_Page_LineTo(page_, HPDF_REAL(kMargin + x2), HPDF_REAL(height_ - kMargin - y));
        HPDF_Page_Stroke(page_);
    }
    void box(double, double, double, double, double, double, QStringView) override {}
    void path(const std::vector<QPointF>&, double, double, bool) override {}
    // Nothing is drawn yet: the place is kept together with its page. The page argument is
    // ignored, since save() numbers the records by their position and takes their count as the
    // total. That needs one call per page, in page order.
    void pageNumber(PageFont font, double right, double baseline, int) override { numbers_.push_back({page_, font, right, baseline}); }
    void endPage() override
    {
        // A text object may not stay open past its page, and save() counts on finding every page
        // with its text closed.
        if (inText_)
            HPDF_Page_EndText(page_);
        inText_ = false;
    }
    void save(const QString& file)
    {
        const int pages = int(numbers_.size());
        for (int i = 0; i < pages; ++i) {
            const Number& n = numbers_[std::size_t(i)];
            const QString t = host::pageNumberText(i + 1, pages);
            // The flag follows one page at a time. Clearing it makes show() begin a text object on
            // this earlier page, which is closed again before moving to the next.
            inText_ = false;
            show(n.page, n.font, n.right - fonts_.width(n.font, t), n.baseline, t);
            HPDF_Page_EndText(n.page);
        }
        HPDF_SaveToFile(pdf_, QFile::encodeName(file).constData());
    }

private:
    // Called by libHaru with its error and detail codes. The exception is caught in child(), which
    // prints the message and exits with 1.
    static void failed(HPDF_STATUS error, HPDF_STATUS detail, void*)
    {
        throw std::runtime_error("libHaru: erro " + std::to_string(error) + "/" + std::to_string(detail));
    }
    void show(HPDF_Page page, PageFont font, double x, double baseline, QStringView text)
    {
        // The text object is opened at the first text and left open, so consecutive texts share it
        // until a rule or the end of the page closes it.
        if (!inText_) {
            HPDF_Page_BeginText(page);
            inText_ = true;
        }
        const bool bold = font == PageFont::Bold || font == PageFont::Title;
        HPDF_Page_SetFontAndSize(page, bold ? bold_ : regular_, HPDF_REAL(ReportFonts::size(font)));
        HPDF_Page_TextOut(page, HPDF_REAL(kMargin + x), HPDF_REAL(height_ - kMargin - baseline), text.toUtf8().constData());
    }
    // What show() needs to draw a page number later. The page handle belongs to the document and
    // stays valid until HPDF_Free.
    struct Number {
        HPDF_Page page;
        PageFont font;
        double right, baseline;
    };
    const ReportFonts& fonts_;
    double width_, height_;
    HPDF_Doc pdf_ = nullptr;
    HPDF_Page page_ = nullptr;
    HPDF_Font regular_ = nullptr, bold_ = nullptr;
    bool inText_ = false;
    std::vector<Number> numbers_;
};

// ---------------------------------------------------------------- the report

struct Variant {
    const char* name;
    // Travels to the child as a command-line argument and is read by writeVariant(). For the
    // project's own writer it is own:LEVEL:WORKERS.
    const char* key;
};
const Variant kVariants[] = {
    {"próprio, deflate 1, sem threads", "own:1:0"},   {"próprio, deflate 1, 3 threads", "own:1:3"},
    {"próprio, deflate 3, 3 threads", "own:3:3"},     {"próprio, deflate 6, sem threads", "own:6:0"},
    {"próprio, deflate 6, 1 thread", "own:6:1"},      {"próprio, deflate 6, 3 threads", "own:6:3"},
    {"próprio, deflate 9, 3 threads", "own:9:3"},     {"cairo (com passada de contagem)", "cairo"},
    {"libHaru", "haru"},
};

// Lays the main report out into the variant's back end; returns the pages.
int writeVariant(const QString& variant, const QString& out)
{
    params::FilterState filter = params::FilterState::initial(host::fromQDate(QDate(2026, 1, 1)), QStringLiteral("_01_02_03_04_"));
    filter.dataFin = host::fromQDate(QDate(2026, 12, 31));
    filter.empenho = filter.previsto = filter.real = true;
    host::TReportDesignerDialog rpdd;
    // Captures filter by reference, so filter must live as long as the run can ask for its
    // parameters; both are locals of this function.
    rpdd.BeforeGetQueryParams = [&](host::TParams& p, bool&) { params::BindReportParams(filter, p); };
    const host::ReportDefinition d =
        host::loadReportDefinition(QDir(QStringLiteral(HOST_REPORTS_DIR)).filePath(QStringLiteral("FXM475_01_entradas_saidas.json")));
    host::ReportRun run(d, rpdd, QStringLiteral("bench"));
    run.start();
    host::ReportLines lines(run);
    const host::PageContext context =
        host::pageContextOf(lines, QStringLiteral("Administrador do sistema"));
    const ReportFonts& fonts = ReportFonts::standard();
    host::PdfDocument document;
    document.title = context.title;
    document.creator = QStringLiteral("Entradas e Saídas do Caixa");
    std::swap(document.pageWidth, document.pageHeight); // the report is landscape
    // Computed after the swap, so that it describes the landscape page: one 850 wide and 600 high
    // leaves 793.3 by 543.3 inside the margins.
    const host::PageArea area{document.pageWidth - 2 * kMargin, document.pageHeight - 2 * kMargin};

    if (variant.startsWith(QLatin1String("own:"))) {
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("não abriu a saída");
        host::PdfWriter::Options o;
        // Sections are counted from 0: "own:6:3" gives level 6 here and 3 workers on the next
        // line, and "own:1:0" gives no workers.
        o.compressionLevel = variant.section(u':', 1, 1).toInt();
        o.workers = variant.section(u':', 2, 2).toInt();
        host::PdfWriter pdf(file, fonts, document, o);
        const int pages = host::layOutReport(lines, context, fonts, area, pdf);
        pdf.finish();
        return pages;
    }
    if (variant == u"cairo") {
        // A first pass over the lines finds the total, then layOutReport() goes over the same
        // lines again to draw them. The extra pass is part of the time reported for cairo.
        const int pages = host::countReportPages(lines, context, fonts, area);
        // Destroyed as the function returns, which closes the PDF while child()'s clock is still
        // running, so finishing the file is timed too.
        CairoBackEnd cairo(out, document.pageWidth, document.pageHeight, fonts, pages);
        return host::layOutReport(lines, context, fonts, area, cairo);
    }
    // Reached by any key that is neither "own:" nor "cairo", so a new variant needs its own branch
    // above.
    HaruBackEnd haru(document.pageWidth, document.pageHeight, fonts);
    const int pages = host::layOutReport(lines, context, fonts, area, haru);
    // Must follow the layout, because only then are all the page numbers recorded and their total
    // known.
    haru.save(out);
    return pages;
}

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The kernel pads the value and ends the line with a unit, as in "VmHWM:    51200 kB".
    // Dropping the label, trimming and taking the first piece leaves 51200.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Child: prints "seconds pages peak-KiB" for one variant.
int child(const QString& database, const QString& variant, const QString& out)
{
    try {
        auto s = host::ConnectionSettings::parse(database);
        host::dtmDBGeral().open(s);
        QElapsedTimer clock;
        // Started after the database is open, so the time covers loading the definition, the
        // queries, the layout and the writing of the file.
        clock.start();
        const int pages = writeVariant(variant, out);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // The parent expects exactly three fields separated by spaces, so nothing else may be
        // printed to standard output. VmHWM is a high-water mark, so it still counts memory that
        // writeVariant() has already released.
        std::printf("%.4f %d %ld\n", seconds, pages, peakKb());
        host::dtmDBGeral().close();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// Returns only what the program wrote to standard output. A program that cannot be started gives
// an empty text, which verdict() then reports as missing fonts and missing words.
QString tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What the report needs of the file: every font embedded as a subset with a ToUnicode map, the
// accents and the page number extracted as written.
QString verdict(const QString& pdf, int pages)
{
    QStringList problems;
    // pdffonts prints a heading and a row of dashes before the fonts; mid(2) skips both.
    const QStringList fonts = tool(QStringLiteral("pdffonts"), {pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    if (fonts.isEmpty())
        problems << QStringLiteral("sem fontes");
    for (const QString& f : fonts) {
        const QStringList c = f.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (c.size() < 5)
            continue;
        // Columns are counted from the end because the type may contain a space. "ABCDEF+Sans CID
        // TrueType Identity-H yes yes yes 12 0" splits into 9 pieces: the flags are at 4, 5 and 6,
        // and the object ID takes the last two.
        const QString emb = c[c.size() - 5], sub = c[c.size() - 4], uni = c[c.size() - 3];
        // A font that is not embedded is reported for that alone; whether it is a subset is asked
        // only of embedded ones. The ToUnicode map is checked in either case.
        if (emb != u"yes")
            problems << QStringLiteral("%1 não incorporada").arg(c[0]);
        else if (sub != u"yes")
            problems << QStringLiteral("%1 incorporada inteira").arg(c[0]);
        if (uni != u"yes")
            problems << QStringLiteral("%1 sem ToUnicode").arg(c[0]);
    }
    // Extracts the first page only, and the final "-" sends the text to standard output, where
    // tool() reads it.
    const QString text = tool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                           QStringLiteral("1"), pdf, QStringLiteral("-")});
    // The accented words come out right only if the file maps its glyphs back to Unicode. The last
    // entry also checks that the total printed on page 1 is the count the layout returned.
    for (const QString& word : {QStringLiteral("Manutenção"), QStringLiteral("Classificação"), QStringLiteral("Saídas"),
                                QStringLiteral("Página 1 de %1").arg(pages)})
        if (!text.contains(word))
            problems << QStringLiteral("\"%1\" não extraído").arg(word);
    return problems.isEmpty() ? QStringLiteral("atende") : problems.join(QStringLiteral("; "));
}

// Sorts its own copy, so the caller's order is kept. Three values give the second; an even count
// gives the upper of the middle two, so four give the third. With no values it returns 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, which reads it to choose the platform. The children
    // inherit it through their environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The five arguments are the program, --child, the database, the variant's key and the output
    // file, in the order used by the loop below.
    if (args.size() == 5 && args[1] == u"--child")
        return child(args[2], args[3], args[4]);

    int entries = 100000, runs = 3;
    for (const QString& a : args.mid(1)) {
        // The offsets are the lengths of the prefixes, 10 and 7. Text that is not a number
        // converts to 0 and is raised to 1, so there is at least one entry and one run.
        if (a.startsWith(QLatin1String("--entries=")))
            entries = std::max(1, a.mid(10).toInt());
        else if (a.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, a.mid(7).toInt());
    }
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("demo.db"));
    host::demo::DemoOptions o;
    o.entries = entries;
    // Built once, before any child starts, so all variants read the same data and creating it is
    // in none of their times.
    host::demo::createDemoDatabaseFile(database, o);

    std::printf("Relatório principal, ano inteiro, %d lançamentos; mediana de %d execuções, cada uma num processo\n",
                entries, runs);
    std::printf("%-34s %9s %8s %11s %11s  %s\n", "back end", "tempo (s)", "páginas", "bytes", "pico (KiB)", "requisitos");
    for (const Variant& v : kVariants) {
        const QString out = dir.filePath(QStringLiteral("saida.pdf"));
        std::vector<double> times;
        int pages = 0;
        long peak = 0;
        QString failure;
        // The runs of a variant follow one another, never side by side, so they do not compete for
        // the processor. The first failure ends the variant, and the table goes on with the next.
        for (int i = 0; i < runs && failure.isEmpty(); ++i) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), database, QString::fromLatin1(v.key), out});
            p.waitForFinished(-1);
            // The last field still carries the line's newline, which toLong() ignores as trailing
            // white space.
            const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
            if (p.exitCode() != 0 || f.size() != 3) {
                failure = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
                break;
            }
            times.push_back(f[0].toDouble());
            pages = f[1].toInt();
            // Over the runs, the time is reported as the median but the memory as the highest peak
            // seen, and the page count is that of the last run.
            peak = std::max(peak, f[2].toLong());
        }
        if (!failure.isEmpty()) {
            std::printf("%-34s falhou: %s\n", v.name, qPrintable(failure));
            continue;
        }
        // Every run writes to the same path, so the size and the check of requirements refer to
        // the file of the last run.
        std::printf("%-34s %9.3f %8d %11lld %11ld  %s\n", v.name, median(times), pages, qlonglong(QFileInfo(out).size()),
                    peak, qPrintable(verdict(out, pages)));
        std::fflush(stdout);
        // Removed so that the next variant starts without a file and cannot be measured on this
        // one's output.
        QFile::remove(out);
    }
    return 0;
}
