#include "view3d/v3dOctreeQuantiser.hpp"

#include <algorithm>

v3dOctreeQuantiser::v3dOctreeQuantiser(int maxColours, int colourBits)
    : m_maxColours(std::max(maxColours, 8))
    , m_colourBits(std::clamp(colourBits, 1, 8))
    , m_reducible(static_cast<std::size_t>(m_colourBits) + 1, kNone)
    , m_root(MakeNode(0))
{
}

int v3dOctreeQuantiser::MakeNode(int level)
{
    int index;
    if (m_freeNodes.empty()) {
        index = static_cast<int>(m_nodes.size());
        m_nodes.emplace_back();
    } else {
        index = m_freeNodes.back();
        m_freeNodes.pop_back();
        m_nodes[static_cast<std::size_t>(index)] = Node();
    }
    Node& node = m_nodes[static_cast<std::size_t>(index)];
    node.leaf = level == m_colourBits;
    if (node.leaf) {
        ++m_leafCount;
    } else {
        node.nextReducible = m_reducible[static_cast<std::size_t>(level)];
        m_reducible[static_cast<std::size_t>(level)] = index;
    }
    return index;
}

void v3dOctreeQuantiser::FreeNode(int index) { m_freeNodes.push_back(index); }

void v3dOctreeQuantiser::Add(QRgb colour)
{
    const int red = qRed(colour);
    const int green = qGreen(colour);
    const int blue = qBlue(colour);
    int index = m_root;
    for (int level = 0;; ++level) {
        Node& node = m_nodes[static_cast<std::size_t>(index)];
        if (node.leaf) {
            node.red += static_cast<std::uint64_t>(red);
            node.green += static_cast<std::uint64_t>(green);
            node.blue += static_cast<std::uint64_t>(blue);
            ++node.pixels;
            break;
        }
        const int shift = 7 - level;
        const auto child = static_cast<std::size_t>((((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) |
                                                    ((blue >> shift) & 1));
        if (node.children[child] == kNone) {
            const int made = MakeNode(level + 1); // may move the nodes
            m_nodes[static_cast<std::size_t>(index)].children[child] = made;
        }
        index = m_nodes[static_cast<std::size_t>(index)].children[child];
    }
    while (m_leafCount > m_maxColours)
        Fold();
}

void v3dOctreeQuantiser::Fold()
{
    int level = m_colourBits - 1;
    while (level > 0 && m_reducible[static_cast<std::size_t>(level)] == kNone)
        --level;
    const int index = m_reducible[static_cast<std::size_t>(level)];
    Node& node = m_nodes[static_cast<std::size_t>(index)];
    m_reducible[static_cast<std::size_t>(level)] = node.nextReducible;
    int folded = 0;
    for (int& child : node.children) {
        if (child == kNone)
            continue;
        const Node& leaf = m_nodes[static_cast<std::size_t>(child)];
        node.red += leaf.red;
        node.green += leaf.green;
        node.blue += leaf.blue;
        node.pixels += leaf.pixels;
        FreeNode(child);
        child = kNone;
        ++folded;
    }
    node.leaf = true;
    m_leafCount -= folded - 1;
}

void v3dOctreeQuantiser::AddImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            Add(row[x]);
    }
}

QList<QRgb> v3dOctreeQuantiser::Palette() const
{
    QList<QRgb> palette;
    std::vector<int> pending{m_root};
    while (!pending.empty()) {
        const Node& node = m_nodes[static_cast<std::size_t>(pending.back())];
        pending.pop_back();
        if (node.leaf) {
            if (node.pixels > 0)
                palette.append(qRgb(static_cast<int>(node.red / node.pixels),
                                    static_cast<int>(node.green / node.pixels),
                                    static_cast<int>(node.blue / node.pixels)));
            continue;
        }
        for (int child : node.children)
            if (child != kNone)
                pending.push_back(child);
    }
    return palette;
}

QImage v3dOctreeQuantiser::Reduce(const QImage& image)
{
    v3dOctreeQuantiser quantiser;
    quantiser.AddImage(image);
    return image.convertToFormat(QImage::Format_Indexed8, quantiser.Palette());
}
