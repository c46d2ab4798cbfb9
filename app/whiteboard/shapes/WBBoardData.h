// The board objects the whiteboard controller builds a board's view from: its view state, its
// document and the document's pages with their shapes. Value carriers, filled once from the
// core's board state record and not changed afterwards.
#pragma once

#include "bridge/objects/ValueObject.h"
#include "whiteboard/shapes/WBShapes.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace whiteboard {

struct WBStatusData : ValueObject
{
    qint32 m_page = 1;
    qint32 m_zoom = -1;
    qint32 m_rotationangle = 0;
    qint32 m_bkcolor_index = 0;
    qint64 m_bkcolor = 0; // 0x00BBGGRR
    QPointF m_indicator_point{0, 0};
    QPointF m_lefttop_position{0, 0};
    QString m_name = NewText();
};

struct WBPageData : ValueObject
{
    qint32 m_page_index = 0;
    // A placeholder: the page converter always sets the size from the core.
    QSizeF m_page_size{800, 1024};
    bool m_is_save_bgstream = false;
    std::shared_ptr<WBPictureGraphics> m_bg = std::make_shared<WBPictureGraphics>();
    WBShapeList m_graphicsobj_list;
};

struct WBDocData : ValueObject
{
    qint32 m_page_count = 0;
    QSizeF m_page_size{800, 1024};
    qint32 m_doc_type = 1;
    bool m_is_save_stream_in_page = false;
    QString m_file_guid = NewText();
    QString m_file_path = NewText();
    QString m_file_name = NewText();
    QString m_filext_name = NewText();
    QList<std::shared_ptr<WBPageData>> m_page_vector;
};

struct WBData : ValueObject
{
    std::shared_ptr<WBStatusData> m_status = std::make_shared<WBStatusData>();
    std::shared_ptr<WBDocData> m_document = std::make_shared<WBDocData>();
};

} // namespace whiteboard
