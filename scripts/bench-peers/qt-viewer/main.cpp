// A bare Qt WebEngine window on a URL: the third peer of the start-up bench. The page's console
// goes to standard error so that a failing page shows why.
#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>

namespace {
class ConsolePage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                const QString& source) override {
    std::fprintf(stderr, "console: %s (%s:%d)\n", qPrintable(message), qPrintable(source), line);
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: talvex-qt-viewer URL\n");
    return 2;
  }
  QWebEngineView view;
  view.setPage(new ConsolePage(&view));
  view.resize(1280, 800);
  view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  view.show();
  return app.exec();
}
