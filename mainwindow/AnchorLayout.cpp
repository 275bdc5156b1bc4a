#include "mainwindow/AnchorLayout.h"

#include <QCheckBox>

#include <algorithm>

namespace tavrin {

void TAnchorLayout::Add(QWidget* control, QRect design, int anchors) {
    control->setGeometry(design);
    Placed_.push_back({control, design, anchors});
}

void TAnchorLayout::Apply(int width, int height) const {
    const int dx = width - DesignWidth_, dy = height - DesignHeight_;
    for (const TPlaced& p : Placed_) {
        QRect r = p.Design;
        if (p.Anchors & akRight) {
            if (p.Anchors & akLeft)
                r.setWidth(r.width() + dx);
            else
                r.translate(dx, 0);
        }
        if (p.Anchors & akBottom) {
            if (p.Anchors & akTop)
                r.setHeight(r.height() + dy);
            else
                r.translate(0, dy);
        }
        // The design's boxes are sized for an 8-point Tahoma; wider fonts get the room they need,
        // which the gaps between the boxes leave.
        if (qobject_cast<QCheckBox*>(p.Control))
            r.setWidth(std::max(r.width(), std::min(p.Control->sizeHint().width(), RoomRightOf(p) - 2)));
        p.Control->setGeometry(r);
    }
}

QList<QWidget*> TAnchorLayout::Controls() const {
    QList<QWidget*> controls;
    for (const TPlaced& p : Placed_)
        controls.append(p.Control);
    return controls;
}

int TAnchorLayout::RoomRightOf(const TPlaced& placed) const {
    // Up to the next control of the same row in the design, or the design's right margin.
    int limit = DesignWidth_ - 8;
    for (const TPlaced& p : Placed_)
        if (p.Design.top() == placed.Design.top() && p.Design.left() > placed.Design.left())
            limit = std::min(limit, p.Design.left());
    return limit - placed.Design.left();
}

} // namespace tavrin
