#pragma once

#include "machining/mcMaterialBlock.hpp"

#include <QWidget>

class QButtonGroup;
class QRadioButton;

// The choice of the job's XY origin: a sheet of material drawn as a frame, with a radio button on each
// of its corners and one in its centre.
class uiOriginFrame final : public QWidget {
    Q_OBJECT

public:
    explicit uiOriginFrame(QWidget* parent);

    mcXYOrigin Origin() const;
    void SetOrigin(mcXYOrigin origin);
    QRadioButton* Radio(mcXYOrigin origin) const;

signals:
    // The user clicked one of the radio buttons.
    void OriginClicked(mcXYOrigin origin);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF Frame() const;

    QButtonGroup* m_group;
};
