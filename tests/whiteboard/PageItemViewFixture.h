// What the page view's tests share: a page view on the test display, fed by the real palette,
// whose add, modify and delete closures are recorded, and mouse gestures made with QTest.
#pragma once

#include "PaletteFixture.h"

#include "whiteboard/views/WBPageItemView.h"
#include "whiteboard/views/WBTextField.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace pageviewtest {

using namespace whiteboard;

struct Sent
{
    quint32 wbID;
    int page;
    std::shared_ptr<WBGraphicsObj> shape;
};

class PageViewTest : public palettetest::PaletteTest
{
protected:
    void SetUp() override
    {
        PaletteTest::SetUp();
        MakeView(QSize(400, 300));
    }
    void TearDown() override
    {
        view.reset();
        PaletteTest::TearDown();
    }

    void MakeView(QSize size)
    {
        view = std::make_unique<WBPageItemView>(QRect(QPoint(0, 0), size), 0x1'0000'0042ULL);
        view->setInt_Page(3);
        view->setAddObjectBlock([this](quint32 id, int page, const std::shared_ptr<WBGraphicsObj>& shape) {
            added.append({id, page, shape});
        });
        view->setModifyObjectBlock([this](quint32 id, int page, const std::shared_ptr<WBGraphicsObj>& shape) {
            modified.append({id, page, shape});
        });
        view->setDelObjectBlock([this](quint32, int, quint32 objectID) { deleted.append(objectID); });
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // The zoom applied, as the owner gives it.
    void Zoom(double scale)
    {
        view->setPageScale(scale);
        QCoreApplication::processEvents();
    }
    // A press at the first point, drags through the others and a release at the last.
    void Gesture(const QList<QPoint>& path)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, path.first());
        for (qsizetype i = 1; i < path.size(); ++i)
            QTest::mouseMove(view.get(), path.at(i));
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, path.last());
    }
    // A numbered shape of that type and points, as the core hands it back.
    static std::shared_ptr<WBGraphicsObj> Numbered(qint64 type, quint32 id, const QList<QPointF>& points)
    {
        std::shared_ptr<WBGraphicsObj> shape;
        if (type == kTypeRect)
            shape = std::make_shared<WBRectGraphics>();
        else if (type == kTypePencil)
            shape = std::make_shared<WBPencilGraphics>();
        else
            shape = std::make_shared<WBBeeLineGraphics>();
        shape->m_obj_type = type;
        shape->m_id = id;
        static_cast<WBPointGraphics&>(*shape).m_point = points;
        return shape;
    }
    static QList<QPointF> PointsOf(const std::shared_ptr<WBGraphicsObj>& shape)
    {
        return static_cast<WBPointGraphics&>(*shape).m_point;
    }
    static QList<QPointF> Box(double x, double y, double w, double h)
    {
        return WBPageItemView::pointsArrWithRect(QRectF(x, y, w, h));
    }

public:
    // Read by the checks of table rows.
    std::unique_ptr<WBPageItemView> view;
    QList<Sent> added;
    QList<Sent> modified;
    QList<quint32> deleted;
};

} // namespace pageviewtest
