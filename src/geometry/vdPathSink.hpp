#pragma once

#include "util/utVector3D.hpp"

// Something geometry can be poured into, span by span.
class vdPathSink {
public:
    virtual ~vdPathSink() = default;
    // A straight span (code 1) from `from` to `to`, joined to what is there already.
    virtual bool AddLine(const utVector3D& from, const utVector3D& to) = 0;
    virtual bool AddArc(const utVector3D& from, const utVector3D& to, double bulge) = 0;
    // Whether a span starting at p would join the current end.
    virtual bool AcceptsPoint(const utVector3D& p) const = 0;

protected:
    vdPathSink() = default;
    vdPathSink(const vdPathSink&) = default;
    vdPathSink& operator=(const vdPathSink&) = default;
};
