// Drawing one more step of a stroke on a page of 2,000 mixed shapes of 50 points each: the page
// view's whole redraw after the drag event, against a bare QPainter replay of the same paths into
// an image of the page's size (the floor any redraw of the whole page pays). Offscreen.
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"
#include "whiteboard/views/WBPageItemView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace whiteboard;

namespace {

// Times the page view against plain drawing of the same content. Both benchmarks read one lazily
// built, shared list of shapes and call Application() first, since widgets need a QApplication.
// The first loads the shapes into a view, opens a drag with a mouse press, and times one mouse
// move plus a repaint per iteration. The second turns the shapes into pens and polygons before its
// loop, so that only filling and drawing are timed.
constexpr int kShapes = 2000;
constexpr int kPoints = 50;
constexpr QSize kPage(1000, 800);

// QApplication keeps references to argc and argv, so both are static and outlive the call. The
// platform variable has to be set before the constructor, which picks the platform plugin.
QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_whiteboard";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}

// Strokes, lines, arrows, highlighter strokes, rectangles and ellipses in turn, each with 50
// points wandering over the page.
const WBShapeList& Page()
{
    static const WBShapeList page = [] {
        WBShapeList shapes;
        for (int n = 0; n < kShapes; ++n)
        {
            std::shared_ptr<WBLineGraphics> shape;
            switch (n % 6)
            {
            case 0: shape = std::make_shared<WBPencilGraphics>(); break;
            case 1: shape = std::make_shared<WBBeeLineGraphics>(); break;
            case 2: shape = std::make_shared<WBArrowGraphics>(); break;
            case 3: shape = std::make_shared<WBMaskPencilGraphics>(); break;
            case 4: shape = std::make_shared<WBRectGraphics>(); break;
            default: shape = std::make_shared<WBEllipseGraphics>(); break;
            }
            shape->m_id = static_cast<quint32>(n + 1);
            shape->m_point_color = QColor::fromHsv(n * 37 % 360, 200, 200);
            shape->m_point_width = static_cast<quint8>(1 + n % 5);
            shape->m_line_style = 0;
            // x0 stays within 0..899 and the last point adds 98, so x never passes 997. y0 stays
            // within 0..699 and the sine adds up to 40 either way, so a shape with a small y0 can
            // rise above the top edge.
            const double x0 = (n * 53) % (kPage.width() - 100);
            const double y0 = (n * 97) % (kPage.height() - 100);
            for (int i = 0; i < kPoints; ++i)
                shape->m_point.append({x0 + i * 2.0, y0 + 40 * std::sin(i * 0.3 + n)});
            shapes.append(shape);
        }
        return shapes;
    }();
    return page;
}

// sendEvent delivers synchronously, so the widget has handled the event on return and the event
// can live on the stack. A move names no button of its own; held buttons are passed in `buttons`.
void SendMouse(QWidget& widget, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void BM_PageViewRedrawAfterDragStep(benchmark::State& state)
{
    Application();
    TQMarkToolWhiteBoardCtrl::shareInstance()->setObjectType(kTypePencil);
    WBPageItemView view(QRect(QPoint(0, 0), kPage), 1);
    WBShapeList copies;
    for (const auto& shape : Page())
        copies.append(shape->copyWithZone());
    view.setPageData(std::move(copies));
    view.show();
    // Handles the events queued by show() now, so that they do not fall into the first timed
    // iteration.
    QCoreApplication::processEvents();
    SendMouse(view, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        // All iterations extend the one stroke begun by the press above. x cycles through 100..499
        // and y through 100..399, so step 300 gives (400, 100) and two successive positions always
        // differ.
        SendMouse(view, QEvent::MouseMove, {100.0 + step % 400, 100.0 + step % 300}, Qt::LeftButton);
        // repaint() paints before it returns, whereas update() would only schedule the work and
        // leave it outside the measured step.
        view.repaint();
    }
    SendMouse(view, QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
}
BENCHMARK(BM_PageViewRedrawAfterDragStep)->Unit(benchmark::kMillisecond);

void BM_BareQPainterReplay(benchmark::State& state)
{
    Application();
    QImage image(kPage, QImage::Format_ARGB32_Premultiplied);
    QList<std::pair<QPen, QPolygonF>> paths;
    for (const auto& shape : Page())
    {
        // The unchecked downcast holds because Page() puts only WBLineGraphics-derived shapes in
        // the list.
        const auto& line = static_cast<const WBLineGraphics&>(*shape);
        paths.append({QPen(line.m_point_color, line.m_point_width), QPolygonF(line.m_point)});
    }
    for (auto _ : state)
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(image.rect(), Qt::white);
        for (const auto& [pen, path] : paths)
        {
            painter.setPen(pen);
            painter.drawPolyline(path);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BareQPainterReplay)->Unit(benchmark::kMillisecond);

} // namespace
