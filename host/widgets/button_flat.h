#pragma once
#include "host/core/host_global.h"

#include <QPixmap>
#include <QToolButton>

namespace host {

// A flat push button with a glyph: raised only under the pointer, never in the tab order,
// and its hint shown on hover whatever its container's settings.
class HOST_EXPORT TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget* parent = nullptr);

    // A two-state glyph: the image as given, and a greyed one while disabled.
    void setGlyph(const QPixmap& normal);
    QPixmap glyph() const { return glyph_; }
    static QPixmap disabledGlyph(const QPixmap& normal);

    // The hint is the tool tip.
    void setHint(const QString& hint) { setToolTip(hint); }
    QString Hint() const { return toolTip(); }

    // A small magnifier, the lookup buttons' glyph.
    static QPixmap lookupGlyph();

protected:
    bool event(QEvent* event) override;

private:
    QPixmap glyph_;
};

} // namespace host
