#pragma once

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QToolButton;
class QWidget;
class TFocusAidView;

// The panel's switches of the live video's focus and exposure aids: two
// toolbar buttons, the focus aid's with a menu of its settings. They follow
// the aids however these are switched (buttons, keys, menu).
class TFocusAidButtons final : public QObject {
    Q_OBJECT
public:
    TFocusAidButtons(QWidget* band, TFocusAidView& aid);

    QToolButton* btnFocusAid;
    QToolButton* btnExposureAid;
    QMenu* FocusMenu;

    void ToggleFocus();
    void ToggleExposure();
    void Retranslate();

private:
    void Sync();

    TFocusAidView& aid_;
    QMenu* colourMenu_;
    QMenu* thresholdMenu_;
    QMenu* loupeMenu_;
    QActionGroup* colours_;
    QActionGroup* thresholds_;
    QActionGroup* loupes_;
    QAction* centre_;
    QAction* resetBest_;
};
