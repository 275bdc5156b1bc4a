#pragma once
// The design's anchor layout: each control has a rectangle in the design's client size and keeps
// its distance to every edge it is anchored to as the window's size changes.

#include <QList>
#include <QRect>

#include <vector>

class QWidget;

namespace tavrin {

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

class TAnchorLayout {
public:
    TAnchorLayout(int designWidth, int designHeight)
        : DesignWidth_(designWidth), DesignHeight_(designHeight) {}

    // Puts the control at its design rectangle and keeps it anchored from now on.
    void Add(QWidget* control, QRect design, int anchors);
    // Places every control for a client of `width` x `height`.
    void Apply(int width, int height) const;
    // The controls in the order they were added.
    QList<QWidget*> Controls() const;

private:
    struct TPlaced {
        QWidget* Control;
        QRect Design;
        int Anchors;
    };
    int RoomRightOf(const TPlaced& placed) const;

    int DesignWidth_;
    int DesignHeight_;
    std::vector<TPlaced> Placed_;
};

} // namespace tavrin
