#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

// Chooses a palette of at most maxColours colours for a picture: every colour is sorted into an
// octree by its bits from the top, one level per bit, and whenever there are more leaves than
// colours allowed, the deepest, most recently made branch is folded into one leaf holding the mean
// of its colours.
class v3dOctreeQuantiser {
public:
    explicit v3dOctreeQuantiser(int maxColours = 256, int colourBits = 8);

    void Add(QRgb colour);
    void AddImage(const QImage& image);
    // The mean colour of every leaf.
    QList<QRgb> Palette() const;

    // The picture in at most 256 colours: an 8-bit image whose pixels take the nearest palette colour.
    static QImage Reduce(const QImage& image);

private:
    static constexpr int kNone = -1;
    struct Node {
        std::uint64_t red = 0;
        std::uint64_t green = 0;
        std::uint64_t blue = 0;
        std::uint64_t pixels = 0;
        std::array<int, 8> children{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
        int nextReducible = kNone;
        bool leaf = false;
    };

    int MakeNode(int level);
    void FreeNode(int index);
    void Fold();

    int m_maxColours;
    int m_colourBits;
    std::vector<Node> m_nodes;
    std::vector<int> m_freeNodes;
    std::vector<int> m_reducible; // per level, the most recent branch of that level
    int m_root;
    int m_leafCount = 0;
};
