// Loaded with LD_PRELOAD into a Qt Widgets program by the start-up benchmark, so that the program
// itself carries no timing hook. When the top-level widget whose object name is in
// KES_FIRST_PAINT_WINDOW has finished its first paint, writes "first-paint <ns>\n" to standard
// output, <ns> being CLOCK_MONOTONIC in nanoseconds (the clock the benchmark starts from).
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr const char* kWindowVariable = "KES_FIRST_PAINT_WINDOW";

class FirstPaintProbe : public QObject
{
public:
    FirstPaintProbe(QString windowName, QObject* parent) : QObject(parent), m_windowName(std::move(windowName)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || widget->objectName() != m_windowName)
            return false;
        QCoreApplication::instance()->removeEventFilter(this);
        // The window's children paint in the same pass, and the pass ends with the flush to
        // the screen: the first event handled after it sees the whole frame out.
        QTimer::singleShot(0, this, [] { Report(); });
        return false;
    }

private:
    static void Report()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        char line[64];
        const int length = std::snprintf(line, sizeof line, "first-paint %lld\n",
                                         static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        // Straight to the descriptor: the program's own stdio buffer is not ours to flush.
        if (length > 0 && write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0)
            return;
    }

    QString m_windowName;
};

void InstallFirstPaintProbe()
{
    // Programs this one starts are not measured.
    const QByteArray windowName = qgetenv(kWindowVariable);
    qunsetenv(kWindowVariable);
    qunsetenv("LD_PRELOAD");
    if (windowName.isEmpty())
        return;
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new FirstPaintProbe(QString::fromUtf8(windowName), application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintProbe)
