/*
 * A drawable with a fixed box and relief flag that appends its name to an optional log on each
 * draw, so tests can check draw order and draw results.
 */
#pragma once

#include "view3d/v3dDrawable.hpp"

#include <string>
#include <vector>

// An item with a fixed box that logs its draws.
class v3dTestDrawable : public v3dDrawable {
public:
    v3dTestDrawable(std::string name, const utBox3D& box, bool relief, std::vector<std::string>* drawLog = nullptr)
        : m_name(std::move(name)), m_box(box), m_relief(relief), m_drawLog(drawLog)
    {
    }

    bool IsRelief() const override { return m_relief; }
    bool Draw(v3dGraphicsView&) override
    {
        if (m_drawLog)
            m_drawLog->push_back(m_name);
        // Draw returns true until SetDrawResult changes it.
        return m_drawResult;
    }
    utBox3D BoundingBox() const override { return m_box; }
    void SetDrawResult(bool result) { m_drawResult = result; }

private:
    std::string m_name;
    utBox3D m_box;
    bool m_relief;
    std::vector<std::string>* m_drawLog;
    bool m_drawResult = true;
};
