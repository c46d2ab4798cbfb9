// What the picture decoder process hands back on its standard output: one reply, either the
// decoded picture or why it was refused. The client believes nothing of it unchecked: the
// decoder's input is hostile, so the decoder itself may be a hostile program by the time it
// answers. Every field's length is checked before it is read, the picture may not be larger than
// what was asked for, and a reply that is short, long or malformed is no picture.
//
// Layout, integers little-endian: "KPIC", version (1 byte, 1), kind (1 byte: 0 picture,
// 1 refusal), 2 bytes zero; a picture: width, height, the source's width and height (4 bytes
// each), then width x height pixels of 4 bytes (premultiplied ARGB, the host's 32-bit word);
// a refusal: its length (4 bytes, at most kMaxRefusalBytes) and that much UTF-8 text.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace whiteboard {

struct PictureReply
{
    QImage image;       // premultiplied ARGB; null when refused
    QSize sourceSize;   // the picture's own size as its header gives it
    QString refusal;    // why it was refused; empty when image holds the picture
};

// The bytes of a reply, handed to put piece by piece (a row of pixels at the most). A picture is
// converted to the reply's pixel format.
void EncodePictureReply(const PictureReply& reply, const std::function<void(const char*, qsizetype)>& put);
QByteArray EncodePictureReply(const PictureReply& reply);

// Reads a reply as its bytes arrive: a picture of at most maxSize (each side) and maxPixels.
class PictureReplyReader
{
public:
    static constexpr qsizetype kHeaderBytes = 8;
    static constexpr qsizetype kMaxRefusalBytes = 1024;

    PictureReplyReader(QSize maxSize, qint64 maxPixels) : m_maxSize(maxSize), m_maxPixels(maxPixels) {}

    // Takes the next bytes. Answers false once the reply is malformed or longer than it said;
    // nothing taken afterwards changes that.
    bool Take(const char* data, qsizetype length);
    // The reply, once every byte it announced has arrived; else a refusal that says what was
    // wrong with it.
    PictureReply Finish() const;
    // Every byte announced has arrived, and nothing was wrong.
    bool Whole() const { return m_error.isEmpty() && m_total >= 0 && m_bytes.size() == m_total; }
    // Malformed, or longer than announced.
    bool Failed() const { return !m_error.isEmpty(); }
    // The bytes still wanted before the reply is whole (at least 1 while its size is unknown).
    qsizetype Wanted() const;

private:
    bool Check();

    const QSize m_maxSize;
    const qint64 m_maxPixels;
    QByteArray m_bytes;
    qsizetype m_total = -1; // known once the fields giving it have arrived
    QString m_error;
};

} // namespace whiteboard
