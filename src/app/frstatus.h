#pragma once

#include <QStatusBar>
#include <QString>

#include <array>

class QLabel;
class QProgressBar;

// The main window's status bar: four panels of fixed widths and a progress
// bar that covers the whole bar while an operation runs.
class TfrStatus : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int PanelCount = 4;
    static constexpr std::array<int, PanelCount> PanelWidths{200, 100, 100, 50};

    explicit TfrStatus(QWidget* parent = nullptr);

    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;
    QLabel* Panel(int index) const { return panels_.at(static_cast<std::size_t>(index)); }
    QProgressBar* ProgressBar() const { return progress_; }

    // Progress of a long operation, over the whole bar: shown when it starts,
    // each figure repainted at once (only when it moves), hidden at the end.
    void StartProgress();
    void ShowProgress(int percent);
    void HideProgress();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, PanelCount> panels_{};
    QProgressBar* progress_ = nullptr;
    int shownPercent_ = -1;
};
