#pragma once

#include "view/picture_encoding.h"

#include <QPainter>
#include <QWidget>

#include <vector>

class Frame;
class QMenu;
class QPaintEvent;
class QPixmap;
class QResizeEvent;
class UserPrompts;

// A comparison view. It draws its whole picture into an off-screen pixmap once
// per widget size and afterwards only copies that pixmap to the screen. Each
// view class is also the factory of its own views: a prototype's createDiff
// builds a view for a list of frames.
class DiffWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DiffWidget(QWidget *parent);
    ~DiffWidget() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

public:
    // A new view of this class showing `frames` (no parent, not shown), or null
    // when this kind of view does not apply to the list. Called on prototypes.
    virtual DiffWidget *createDiff(const std::vector<Frame *> &frames) = 0;

protected:
    // Draws the complete view into `cache` through `painter`, which the caller
    // has begun on the cache; the area is width() by height().
    virtual void drawDiff() = 0;

public:
    // Replaces the cache with a new pixmap of the widget's size and marks it stale.
    void recreateCache();

    // Draws the complete view on `device` as into the cache, at the widget's
    // size in the device's units (saved and copied images).
    void drawPicture(QPaintDevice *device);

    // How many shapes the view's picture draws at any size (see
    // view/picture_shapes.h), known before anything is drawn.
    virtual qint64 pictureShapes() const = 0;
    // The name a saved picture of the view is offered under, without suffix
    // (corvane-report's name for it); "comparison" by default.
    virtual QString pictureName() const;

    // What the view's colours stand for, as one line of rich text; empty when
    // the view has no legend. legendChanged() tells when it changes.
    virtual QString legend() const;
    // The legend line in full where legend() shortens it (every name whole),
    // for its tooltip; empty when nothing in it is shortened.
    virtual QString legendToolTip() const;

    // Adds this view's own actions to its context menu, which always offers
    // "Save Image…" and "Copy Image" before them; none by default.
    virtual void fillContextMenu(QMenu &menu);

    // Whether the view shows its alternative colours ("Distinct Colours" on
    // the bars, the colour-blind pair on the lightness grid); views without
    // one ignore the choice. colorChoiceChanged() tells when the user changes it.
    virtual void setColorChoice(bool on);
    virtual bool colorChoice() const;

    // Height of the strip the legend line takes under the view's picture in
    // saved and copied images, for a picture `width` pixels wide; 0 without
    // a legend.
    int legendStripHeight(int width) const;
    // Draws the picture with its legend strip under it on `device`, whose size
    // is the widget's width by its height plus legendStripHeight(width()).
    void drawKeyedPicture(QPaintDevice *device);

    // Where the context menu's save dialogs and warnings go (not owned); null
    // for the real dialogs.
    void setUserPrompts(UserPrompts *prompts);

signals:
    void legendChanged();
    void colorChoiceChanged(bool on);

protected:
    // Rich text of the tooltip over `pos`, empty for none; `area` receives the
    // rectangle the tooltip stays up in.
    virtual QString toolTipAt(const QPoint &pos, QRect *area) const;

    // Redraws the cache on the next paint, as after a resize.
    void redraw();

    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    // The user prompts the view asks: its own, else the real dialogs.
    UserPrompts &userPrompts();

private:
    void saveImage();

protected:
    QPixmap *cache;
    QPainter painter;
    bool dirty;

private:
    UserPrompts *prompts;
};
