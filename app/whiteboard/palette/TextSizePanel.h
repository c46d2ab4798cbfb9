// The annotation tools' text panel: what a board's text takes from it. Every participant draws
// a board's text in the board's one family, and only the size travels with it, so the panel
// offers the size (in the points that reach the others unchanged) and a way to the colour: while
// the panel is up, the colour panel's picks colour the text. A non-modal tool window; main thread
// only.
#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace whiteboard {

class TextSizePanel final : public QWidget
{
public:
    TextSizePanel();

    // The sizes offered, in points, smallest first: those whose height on the wire (a whole
    // number of pixels at 96 a inch) is read back as the same whole number of points.
    static const QList<int>& Sizes();
    // The offered size nearest to points (the smaller of two as near).
    static int NearestSize(double points);

    // Shows the offered size nearest to points without reporting it.
    void setCurrentSize(double points);
    int currentSize() const;
    // Called with each size the user picks (none when it is empty).
    void setSizeChosen(std::function<void(int points)> chosen) { m_sizeChosen = std::move(chosen); }
    // Texts from the string table again.
    void languageChanged();

    QComboBox* sizeBox() const { return m_sizes; }
    QPushButton* colourButton() const { return m_colour; }

private:
    QLabel* m_sizeLabel = nullptr;
    QComboBox* m_sizes = nullptr;
    QPushButton* m_colour = nullptr;
    std::function<void(int)> m_sizeChosen;
};

} // namespace whiteboard
