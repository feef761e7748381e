// The floor of scripts/measure-idle: a bare Qt window with a menu bar and a tree of 20 rows, which
// does nothing once shown. What the idle program and server cost is read against it.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTreeWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
    auto* tree = new QTreeWidget(&window);
    for (int row = 1; row <= 20; ++row)
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Row %1").arg(row)}));
    window.setCentralWidget(tree);
    window.show();
    return app.exec();
}
