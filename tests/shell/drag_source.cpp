// A stand-in for a file manager in the end-to-end tests: a small window that, when the mouse
// button goes down on it, drags the files named on its command line the way file managers do
// (text/uri-list over the X drag-and-drop protocol), and prints how the drop ended.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls)
        : m_urls(std::move(urls))
    {
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* data = new QMimeData;
        data->setUrls(m_urls);
        QDrag drag(this);
        drag.setMimeData(data);
        Qt::DropAction action = drag.exec(Qt::CopyAction);
        std::printf("dropped %s\n", action == Qt::IgnoreAction ? "nowhere" : "and accepted");
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
};

}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QList<QUrl> urls;
    for (QString const& argument : application.arguments().mid(1))
        urls.append(QUrl::fromLocalFile(argument));
    DragSource source(urls);
    source.setWindowTitle(QStringLiteral("Tamsi drag source"));
    source.setGeometry(0, 0, 160, 120);
    source.show();
    return application.exec();
}
