#pragma once
// The program's help: HTML topics compiled in from help/ (resource prefix
// qrc:/help/), shown in one help window with the contents list beside the topic.

#include <QList>
#include <QPair>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QListWidget;

// The topic of a help context number; the main window's topic for a number without one.
QUrl HelpTopicUrl(int Context);
// The contents page and its entries (title, topic), in the order the contents page lists them.
QUrl HelpContentsUrl();
QList<QPair<QString, QUrl>> HelpContents();

// A browser that loads only the compiled-in topics: links elsewhere lead nowhere.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpBrowser(QWidget *Parent = nullptr);
    QVariant loadResource(int Type, const QUrl &Name) override;

protected:
    void doSetSource(const QUrl &Url, QTextDocument::ResourceType Type) override;
};

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // The help window, created on first use, shown and brought forward at the topic of Context.
    static THelpWindow *ShowContext(int Context);
    // The help window while it exists, else nullptr.
    static THelpWindow *Instance();
    // Whether W is the help window or lies inside it (a dialog it owns included).
    static bool Holds(const QWidget *W);

    void ShowTopic(const QUrl &Topic);
    QListWidget *Contents() const { return FContents; }
    THelpBrowser *Browser() const { return FBrowser; }

private:
    THelpWindow();
    void TopicChanged();

    QListWidget *FContents = nullptr;
    THelpBrowser *FBrowser = nullptr;
};
