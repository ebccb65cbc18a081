// The tests of this folder run on a private X display with a window manager, because focus and
// modal boxes behave there as they do on a user's desktop, and not on the offscreen platform.
#include "tests/support/display_server.h"
#include "tests/support/print_server.h"

#include "host/forms/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace display_tests {
QString g_unavailable; // why the display could not be had; the tests skip (or fail in CI)
bool g_portuguese = false; // Qt's own texts speak Portuguese, as hostapp loads them
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::DisplayServer server;
    display_tests::g_unavailable = server.start();
    if (!display_tests::g_unavailable.isEmpty()) {
        std::fprintf(stderr, "no display server: %s\n", qPrintable(display_tests::g_unavailable));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // A printer installed, as on an office desktop: its own words are not the host's (a private
    // spooler; without one the dialogs are tried without printers).
    testing_support::PrintServer spooler;
    if (const QString why = spooler.start(); why.isEmpty())
        spooler.addPrinter(QStringLiteral("Escritorio"), true);
    else
        std::fprintf(stderr, "no print spooler: %s\n", qPrintable(why));
    // The host's settings (last folder, zoom, format) and data of these tests stay in folders of their own.
    QTemporaryDir config, data;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path())); // the sign-in's record of failures
    int status = 0;
    {
        host::usePortugueseLocale();
        QApplication app(argc, argv);
        // As hostapp's main does: the dialogs under test are the operator's.
        display_tests::g_portuguese = host::installPortuguese();
        status = RUN_ALL_TESTS();
    }
    server.stop();
    return status;
}
