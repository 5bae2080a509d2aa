#ifndef ZOLVAN_TESTS_PAINTCOUNTER_H
#define ZOLVAN_TESTS_PAINTCOUNTER_H

#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the paints of a widget, the pane's viewport as a rule.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }

    int paints = 0;
};

#endif
