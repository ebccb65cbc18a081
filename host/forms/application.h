#pragma once
#include "host/core/host_global.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QMdiArea;

namespace host {

// The application's cursor, as the platform numbers it.
enum TCursor : int { crDefault = 0, crHourGlass = -11 };

// The host's screen object: the cursor of the whole application.
class HOST_EXPORT TScreen {
public:
    int Cursor() const noexcept { return cursor_; }
    void setCursor(int cursor);

private:
    int cursor_ = crDefault;
};
HOST_EXPORT TScreen& Screen();

class TfrmDadosGerRel;

// The application object: creates forms, owns them, and knows where child windows go.
class HOST_EXPORT TApplication {
public:
    static TApplication& instance();

    // Where forms open as child windows; without one they open as top-level windows.
    void setMdiArea(QMdiArea* area);
    QMdiArea* mdiArea() const;

    // Builds the form, takes ownership, stores it in ref and runs its creation handler before
    // returning. A failure of construction or creation destroys the form, leaves ref empty and
    // passes on.
    template <class T>
    void CreateForm(QPointer<T>& ref)
    {
        ref = nullptr;
        T* form = new T();
        adopt(form);
        ref = form;
        try {
            form->DoCreate();
        } catch (...) {
            ref = nullptr;
            discard(form);
            throw;
        }
    }

    // Forms the application owns and that still exist.
    QList<TfrmDadosGerRel*> forms() const;
    // Closes every open form (their close handlers run) and destroys them.
    void closeAllForms();

private:
    TApplication() = default;
    void adopt(TfrmDadosGerRel* form);
    void discard(TfrmDadosGerRel* form);
    QPointer<QMdiArea> mdiArea_;
    QList<QPointer<TfrmDadosGerRel>> forms_;
};

HOST_EXPORT TApplication& Application();

// Before the QApplication exists: the locale Qt takes from the environment for its own dialogs
// (the dates, sizes and numbers of the file dialog) is Brazilian Portuguese whatever the
// environment says; its character set stays the environment's.
HOST_EXPORT void usePortugueseLocale();

// The host speaks Brazilian Portuguese: numbers and dates in its locale, and Qt's own dialogs
// (file dialogs, standard buttons, print dialogs) through Qt's pt_BR translations. True when the
// translations were found. Call once, after the QApplication exists.
HOST_EXPORT bool installPortuguese();

} // namespace host
