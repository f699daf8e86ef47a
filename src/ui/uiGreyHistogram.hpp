#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

// A small picture of how many pixels have each grey level, for two pictures at once: the one before
// (a light grey area) and the one after (a dark outline over it), levels from black on the left to white
// on the right, each scaled to its own tallest level. Its accessible name says what it shows: the range
// of levels each picture uses.
class uiGreyHistogram : public QWidget {
    Q_OBJECT
public:
    using Levels = std::array<std::uint32_t, 256>;

    explicit uiGreyHistogram(QWidget* parent = nullptr);

    void SetLevels(const Levels& before, const Levels& after);
    // "Grey levels before: 12 to 240; after: 0 to 255", or that there is no picture.
    static QString Description(const Levels& before, const Levels& after);

    QSize sizeHint() const override { return {200, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Levels m_before{};
    Levels m_after{};
};
