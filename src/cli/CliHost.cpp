/*
 * Implements the command-line document host. Progress goes to a terminal indicator that stays
 * silent under quiet or JSON output. The 3-D view is built lazily from the attached application's
 * scene, preview, drawing options and material, and ResetView discards it so that the next View
 * call builds a new one.
 */
#include "cli/CliHost.hpp"

#include "app/LumoraApp.hpp"
#include "cli/CliOptions.hpp"
#include "cli/TerminalProgress.hpp"
#include "view3d/v3dGraphicsView.hpp"

CliHost::CliHost(const CliOptions& options)
    : m_options(options)
{
}

CliHost::~CliHost() = default;

void CliHost::ResetView()
{
    m_view.reset();
}

bool CliHost::Interrupted() const
{
    return TerminalProgress::WasInterrupted();
}

std::unique_ptr<mcProgress> CliHost::OpenProgress(std::string_view text)
{
    std::string label(text);
    // Only the document's two known texts are swapped for terminal labels; any other text is shown
    // unchanged.
    if (text == LumoraDoc::kCalculatingText)
        label = "Calculating the toolpath";
    else if (text == LumoraDoc::kSimulatingText)
        label = "Simulating the cut";
    return std::make_unique<TerminalProgress>(label, m_options.quiet || m_options.json);
}

v3dGraphicsView* CliHost::View()
{
    if (!m_view) {
        // Dereferenced unchecked: CliOptions::Problem rejects any preview-size text that does not
        // parse.
        const CliOptions::PixelSize size = *CliOptions::ParsePreviewSize(m_options.previewSize);
        m_view = std::make_unique<v3dGraphicsView>(m_app->Scene(), m_app->Preview(), m_app->DrawOptions());
        m_view->SetMaterial(m_app->Material());
        m_view->OnInitialUpdate();
        m_view->Resize(size.width, size.height);
    }
    return m_view.get();
}
