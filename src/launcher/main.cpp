#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream(stderr) << "KavimRel: the launcher is not part of this build yet\n";
    return 1;
}
