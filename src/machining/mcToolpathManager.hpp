#pragma once

#include "machining/mcToolpath.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The message to show after the material setup changed (`changed`) or was checked: that every toolpath
// must be recalculated, or which of the toolpaths cut deeper than the material. Empty when there is
// nothing to say.
std::string CheckToolpathsAgainstMaterial(const std::vector<const mcToolpath*>& toolpaths,
                                          const mcMaterialBlock& material, bool changed);

// The toolpaths of a job, in order, and which one is current. The manager owns them.
class mcToolpathManager : public utPersistent {
    UT_DECLARE_PERSISTENT(mcToolpathManager)
public:
    mcToolpathManager() = default;
    ~mcToolpathManager() override;
    mcToolpathManager(const mcToolpathManager&) = delete;
    mcToolpathManager& operator=(const mcToolpathManager&) = delete;

    // Called after every change of the list, so that the toolpath list panel can refresh.
    void SetListChanged(std::function<void()> listChanged) { m_listChanged = std::move(listChanged); }

    // Refused (false) for a null toolpath or one whose id is managed already; otherwise appended and
    // made current.
    bool Add(std::unique_ptr<mcToolpath> toolpath);
    // The index of the toolpath with that id, or -1.
    int Find(const mcToolpathId& id) const;
    // Destroys the toolpath at the index; the current index stays within the list.
    void Remove(std::size_t index);
    void RemoveAll();

    std::size_t Count() const { return m_toolpaths.size(); }
    mcToolpath& At(std::size_t index) const { return *m_toolpaths[index]; }
    std::size_t CurrentIndex() const { return m_current; }

    // Simulates the toolpath at the index, or all in order until one fails, on the relief.
    bool Run(std::size_t index, rlfHeightField& relief, const mcMaterialBlock& material,
             const mcSimulationSetup& setup) const;
    bool RunAll(rlfHeightField& relief, const mcMaterialBlock& material, const mcSimulationSetup& setup) const;

    // CheckToolpathsAgainstMaterial over the managed toolpaths.
    std::string CheckAgainstMaterial(const mcMaterialBlock& material, bool changed) const;

    // Reading adds the toolpaths read with Add, dropping those whose id is already managed.
    void Serialize(utArchive& archive) override;

private:
    void NotifyListChanged() const;

    std::function<void()> m_listChanged;
    std::vector<std::unique_ptr<mcToolpath>> m_toolpaths;
    std::size_t m_current = 0;
};
