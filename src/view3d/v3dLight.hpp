#pragma once

#include "util/utVector3D.hpp"

#include <cstdint>

// One light with one material response (Blinn-Phong): ambient and diffuse parts scale the surface
// colour, the specular highlight adds the same amount to each channel. Colours are 0x00RRGGBB.
class v3dLight {
public:
    struct Response {
        double ambient;
        double diffuse;  // kd
        double specular; // ks
        int exponent;    // n
        int strength;    // S
    };
    // The response of the relief's surface and that of the carved areas in the inlay colour.
    static constexpr Response kSurface{0.4, 0.55, 0.6, 7, 140};
    static constexpr Response kInlay{0.3, 0.7, 0.8, 7, 140};

    // `toLight` and `toViewer` are unit vectors.
    v3dLight(const Response& response, std::uint32_t colour, const utVector3D& toLight, const utVector3D& toViewer);

    std::uint32_t Colour() const { return m_colour; }

    // The colour of a surface of the given colour with unit normal n. No channel exceeds 254.
    std::uint32_t Apply(const utVector3D& n, std::uint32_t colour) const;
    std::uint32_t Apply(const utVector3D& n) const { return Apply(n, m_colour); }

private:
    Response m_response;
    std::uint32_t m_colour;
    utVector3D m_toLight;
    utVector3D m_halfway;
};
