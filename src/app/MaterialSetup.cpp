#include "app/MaterialSetup.hpp"

MaterialSetup::MaterialSetup(const mcMaterialBlock& block, bool convertOnUnits)
    : m_block(block)
    , m_width(block.Width())
    , m_height(block.Height())
    , m_aspect(m_height > 0.0 ? m_width / m_height : 0.0)
    , m_convertOnUnits(convertOnUnits)
{
}

utPoint2D MaterialSetup::Origin() const
{
    if (m_block.Box().IsEmpty())
        return {0.0, 0.0};
    return m_block.OriginPoint();
}

bool MaterialSetup::SetWidth(double width)
{
    m_width = width;
    if (!HasAspect())
        return false;
    m_height = width / m_aspect;
    return true;
}

bool MaterialSetup::SetHeight(double height)
{
    m_height = height;
    if (!HasAspect())
        return false;
    m_width = height * m_aspect;
    return true;
}

bool MaterialSetup::Read(const Fields& fields)
{
    return m_block.Set(fields.inMM, m_width, m_height, fields.thickness, fields.xyOrigin, fields.origin,
                       fields.zOriginOnSurface);
}

bool MaterialSetup::SwitchUnits(const Fields& typed)
{
    const bool wasInMM = m_block.InMM();
    if (typed.inMM == wasInMM)
        return false;
    m_unitsToggled = !m_unitsToggled;
    Read(typed);
    if (m_convertOnUnits) {
        m_block.SetUnits(wasInMM, false);
        m_block.SetUnits(typed.inMM, true);
    } else {
        m_block.SetUnits(typed.inMM, false);
    }
    m_width = m_block.Width();
    m_height = m_block.Height();
    return true;
}
