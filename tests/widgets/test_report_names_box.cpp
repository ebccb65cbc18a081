// How the report list shortens a title that does not fit: the company at its end stays.
#include "host/widgets/report_names_box.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

namespace {

TEST(ReportNamesBox, ATitleTooLongKeepsItsEnd)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const QFontMetrics fm(font);
    struct Case {
        const char* title;
        int width;
        const char* starts; // the text shown begins and ends so
        const char* ends;
    };
    const Case cases[] = {
        {"Entradas e Saídas do Caixa", 324, "Entradas e Saídas do Caixa", "Entradas e Saídas do Caixa"},
        {"Movimentações por Classificação Financeira (Consolidado) - Zelquora", 200, "Movimentações", "… - Zelquora"},
        {"Consolidado (A pagar/Pagos, A Receber/Recebidos)- Mirvantel", 200, "Consolidado", "… - Mirvantel"},
        // No company to keep: the start gives way.
        {"Movimentações por Classificação Financeira Consolidada", 150, "…", "Consolidada"},
        // A "company" longer than half the box is no suffix to keep.
        {"Resumo - Empresa de nome comprido demais para caber ao lado", 150, "…", "ao lado"},
    };
    for (const Case& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        const QString shown = host::ReportNamesBox::elideTitle(title, fm, c.width);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.starts)));
        EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.ends)));
        EXPECT_LE(fm.horizontalAdvance(shown), c.width);
    }
}

} // namespace
