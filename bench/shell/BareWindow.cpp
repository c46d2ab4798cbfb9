// The floor for the start-up benchmark: a Qt Widgets program that shows one empty window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("BareWindow"));
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
