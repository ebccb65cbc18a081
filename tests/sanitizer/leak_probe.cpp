// Leaks one object from a slot that Qt's event loop runs; LeakSanitizer must report it.
#include <QCoreApplication>
#include <QTimer>

namespace {

void leakFromTheEventLoop()
{
    auto* lost = new QObject;
    lost->setObjectName(QStringLiteral("perdido"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [&app] {
        leakFromTheEventLoop();
        app.quit();
    });
    return app.exec();
}
