#include "host/forms/application.h"

#include "host/forms/report_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <QCursor>
#include <QFont>
#include <QMdiArea>
#include <QLayout>
#include <QMdiSubWindow>

namespace host {

void usePortugueseLocale()
{
    // LC_ALL outranks every category: what it says stays for the character set and the order of
    // texts, and it lets go of the rest.
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        for (const char* category : {"LC_CTYPE", "LC_COLLATE"})
            if (qEnvironmentVariableIsEmpty(category))
                qputenv(category, all);
        qunsetenv("LC_ALL");
    }
    for (const char* category : {"LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MEASUREMENT", "LC_MESSAGES"})
        qputenv(category, "pt_BR.UTF-8");
}

bool installPortuguese()
{
    // The C library keeps writing numbers with a point: the files that libraries write (the
    // workbook's XML, say) are read by programs, not people.
    std::setlocale(LC_NUMERIC, "C");
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(brazil);
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(brazil, QStringLiteral("qt"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

void TScreen::setCursor(int cursor)
{
    if (cursor == cursor_)
        return;
    if (cursor_ != crDefault && qApp)
        QApplication::restoreOverrideCursor();
    cursor_ = cursor;
    if (cursor_ == crHourGlass && qApp)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TScreen& Screen()
{
    static TScreen screen;
    return screen;
}

TApplication& TApplication::instance()
{
    static TApplication app;
    return app;
}

TApplication& Application() { return TApplication::instance(); }

void TApplication::setMdiArea(QMdiArea* area) { mdiArea_ = area; }
QMdiArea* TApplication::mdiArea() const { return mdiArea_; }

void TApplication::adopt(TfrmDadosGerRel* form)
{
    forms_.removeAll(nullptr);
    forms_.append(form);
    if (mdiArea_) {
        // A child window with a single-line border that the user cannot resize.
        QMdiSubWindow* sub = mdiArea_->addSubWindow(form, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                              Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                                              Qt::WindowCloseButtonHint);
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->setOption(QMdiSubWindow::RubberBandResize, false);
        // The form keeps its size: maximized, it stands centred in its window, not stretched.
        form->setFixedSize(form->size());
        if (QLayout* layout = sub->layout())
            layout->setAlignment(form, Qt::AlignCenter);
        form->attachTo(sub);
        sub->hide();
    }
}

void TApplication::discard(TfrmDadosGerRel* form)
{
    forms_.removeAll(form);
    form->destroyWindow();
}

QList<TfrmDadosGerRel*> TApplication::forms() const
{
    QList<TfrmDadosGerRel*> out;
    for (const auto& f : forms_)
        if (f)
            out.append(f.data());
    return out;
}

void TApplication::closeAllForms()
{
    for (TfrmDadosGerRel* f : forms())
        f->Close();
    for (TfrmDadosGerRel* f : forms())
        f->destroyWindow();
    forms_.clear();
}

} // namespace host

// The forms' design font is "MS Sans Serif"; Liberation Sans stands in with near metrics.
static void installFontSubstitutes()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}
Q_COREAPP_STARTUP_FUNCTION(installFontSubstitutes)
