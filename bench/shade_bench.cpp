// The shaded picture of the densest torus (1000 x 100 grid points, about
// 200,000 triangles) at 1920 x 1440 from its stored samples and normals: ours
// on every core and on one, beside Mesa's llvmpipe (off-screen OpenGL in
// software, all its threads) drawing the same triangles with a depth test and
// per-vertex normals at the same size, and beside gnuplot's pm3d with depth
// order and lighting of the same grid to a PNG (a whole process). Then a
// shaded `render` of the example torus as a whole process beside gnuplot's of
// the same surface; and a drag step of the shaded example torus at K = 3 as
// the window makes it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifdef VARILUME_HAVE_OSMESA
#include <GL/osmesa.h>
#include <GL/gl.h>
#endif

#include "densest_grid.h"
#include "frame/frame_internal.h"
#include "platform/platform.h"
#include "shade/shade.h"
#include "ui/ui.h"
#include "view/view.h"

namespace {

constexpr int Width = 1920, Height = 1440;
constexpr int GridU = 1000, GridV = 100;

struct DenseTorus {
    const bench::GridSurface file = bench::ReadTorus();
    SamplingSettings settings{file.uMin, file.uMax, file.vMin, file.vMax, 1000, 100};
    ShadeGrid grid;
    ShadeFrame frame;
    DenseTorus()
    {
        ExprTrees trees{};
        for (size_t k = 0; k < 3; ++k) {
            ExprText text{};
            std::snprintf(text.data(), text.size(), "%s", file.texts[k].c_str());
            trees[k] = ExprParse(text);
        }
        ShadeSampleGrid(trees, settings, GridU, GridV, grid);
        for (ExprTree* tree : trees)
            ExprFree(tree);
        Matrix4 view;
        MatDefaultView(view);
        const double scale = ShadeFitScale(Width, Height, 1.0);
        frame = ShadeFrameForView(view, scale, scale, Width, Height);
    }
};

DenseTorus& TheTorus()
{
    static DenseTorus* torus = [] {
        bench::StartQuietGraphics("/tmp/varilume-shade-bench.script", 10);
        return new DenseTorus;
    }();
    return *torus;
}

void Ours(benchmark::State& state, int threads, ShadeStyle style = ShadeShaded)
{
    DenseTorus& torus = TheTorus();
    ShadeLook look;
    look.style = style;
    look.antiAlias = 1;
    look.threads = threads;
    ShadePicture picture;
    for (auto _ : state) {
        ShadeRender(torus.grid, torus.frame, look, picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.counters["triangles"] = static_cast<double>(2 * (GridU - 1) * (GridV - 1));
}

void BM_ShadedTorusEveryCore(benchmark::State& state)
{
    Ours(state, 0);
}
BENCHMARK(BM_ShadedTorusEveryCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadedTorusOneCore(benchmark::State& state)
{
    Ours(state, 1);
}
BENCHMARK(BM_ShadedTorusOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

// The depth alone (the hidden style's surface), on one core: the rasteriser
// without the light.
void BM_DepthOnlyTorusOneCore(benchmark::State& state)
{
    Ours(state, 1, ShadeHidden);
}
BENCHMARK(BM_DepthOnlyTorusOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VARILUME_HAVE_OSMESA
// The same triangles through llvmpipe: the scene's picture positions and
// distances in an orthographic projection of the picture, its view-space
// unit normals, one directional light, a depth test; glFinish ends each frame.
void BM_LlvmpipeTorus(benchmark::State& state)
{
    DenseTorus& torus = TheTorus();
    ShadeLook look;
    look.antiAlias = 1;
    ShadeScene scene;
    ShadeBuildScene(torus.grid, torus.frame, look, scene);
    std::vector<float> positions, normals;
    float nearest = 1e30f, farthest = -1e30f;
    for (const ShadeVertex& v : scene.vertices) {
        positions.insert(positions.end(), {static_cast<float>(v.px), static_cast<float>(v.py), -v.depth});
        normals.insert(normals.end(), {v.normal[0], -v.normal[1], v.normal[2]});
        if (v.good) {
            nearest = std::min(nearest, v.depth);
            farthest = std::max(farthest, v.depth);
        }
    }
    std::vector<unsigned> indices;
    for (const ShadeTriangle& t : scene.triangles)
        indices.insert(indices.end(), {static_cast<unsigned>(t.vertex[0]), static_cast<unsigned>(t.vertex[1]),
                                       static_cast<unsigned>(t.vertex[2])});
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    std::vector<unsigned char> buffer(static_cast<size_t>(Width) * Height * 4);
    if (context == nullptr || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, Width, Height)) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    glViewport(0, 0, Width, Height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, Width, Height, 0, nearest - 1, farthest + 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const std::array<float, 3> light = ShadeLightingFor(look.lightAzimuth, look.lightElevation).light;
    const GLfloat direction[4] = {light[0], -light[1], light[2], 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    glColor3f(0.5f, 0.6f, 0.8f);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
        glFinish();
    }
    OSMesaDestroyContext(context);
    state.counters["triangles"] = static_cast<double>(scene.triangles.size());
}
BENCHMARK(BM_LlvmpipeTorus)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// A drag step in a shaded style at K = 3, as the window makes it (the view
// window at 1308 x 1392) for the example torus (its own 60 x 60 grid, sampled
// once): the wire frame drawn again from the stored samples on the screen,
// its drawing steps kept as a window keeps them, then the picture with one
// sample a pixel, its pixels handed to the window's true-colour layer. Beside it the picture alone during the drag,
// and with the full four samples when it ends. What the window then does
// with the layer (its upload and the present) is bench/window_drag.py's, and
// the wire frame's own step is drag_bench's.
struct ExampleTorus {
    SurfaceState surface;
    const bench::GridSurface file = bench::ReadTorus();
    SamplingSettings settings{file.uMin, file.uMax, file.vMin, file.vMax, 60, 24};
    ShadeGrid grid;
    ExampleTorus()
    {
        for (size_t k = 0; k < 3; ++k) {
            std::snprintf(surface.Texts[k].data(), surface.Texts[k].size(), "%s", file.texts[k].c_str());
            ExprText scratch = surface.Texts[k];
            surface.Trees[k] = ExprParse(scratch);
        }
        IsoLineSizeTables(surface.ULines, surface.VLines, settings.NumOfIsoLines, settings.NumOfSamples);
        MatDefaultView(surface.ViewMat);
        surface.Loaded = true;
        GraphicsSetHiResScale(3);
        ViewDrawPicture(surface, settings);
        ShadeSampleGrid(surface.Trees, settings, 60, 60, grid);
    }
};

ExampleTorus& TheExample()
{
    TheTorus();  // graphics on
    static ExampleTorus* torus = new ExampleTorus;
    return *torus;
}

void DragPicture(benchmark::State& state, int antiAlias)
{
    ExampleTorus& torus = TheExample();
    ShadeViewOptions view;
    view.look.antiAlias = antiAlias;
    view.grid = &torus.grid;
    view.scaleX = view.scaleY = 3;
    ShadeWindowSize(3, 3, view.width, view.height);
    Matrix4 turn;
    MatRotZ(0.01, turn);
    ShadePicture picture;
    for (auto _ : state) {
        MatMultiply(torus.surface.ViewMat, torus.surface.ViewMat, turn);
        ShadeViewPicture(torus.surface, torus.settings, view, picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}

void BM_ShadedDragStepK3(benchmark::State& state)
{
    ExampleTorus& torus = TheExample();
    // The drawing steps kept, as a window keeps them for a resize.
    GraphicsKeepSteps(true);
    // The style key twice from the wire frame: shaded.
    for (int press = 0; press < 2; ++press)
        MainStyleKey(MainStyleCycleKey, torus.surface, torus.settings);
    Matrix4 turn;
    MatRotY(0.01, turn);
    for (auto _ : state) {
        MatMultiply(torus.surface.ViewMat, torus.surface.ViewMat, turn);
        GrClearViewWindow();
        ViewDrawAxes(torus.surface.ViewMat);
        ViewDrawStored(torus.surface, ViewLineColour, torus.settings);
        MainStylePicture(torus.surface, torus.settings, false, true);
        benchmark::DoNotOptimize(GraphicsShownLayer());
    }
    if (GraphicsShownLayer() == nullptr)
        state.SkipWithError("no layer shown");
    // Back to the wire frame for the benchmarks after.
    for (int press = 0; press < 2; ++press)
        MainStyleKey(MainStyleCycleKey, torus.surface, torus.settings);
    GraphicsKeepSteps(false);
}
BENCHMARK(BM_ShadedDragStepK3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadedDragPictureK3(benchmark::State& state)
{
    DragPicture(state, 1);
}
BENCHMARK(BM_ShadedDragPictureK3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadedDragEndK3(benchmark::State& state)
{
    DragPicture(state, 2);
}
BENCHMARK(BM_ShadedDragEndK3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One whole process per iteration, timed from the outside.
void RunProcess(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
}

// The grid as gnuplot reads it: blocks of points, a blank line between rows.
std::string WriteGnuplotGrid(int nu, int nv)
{
    const std::string path = "/tmp/varilume-shade-bench.dat";
    DenseTorus& torus = TheTorus();
    ShadeGrid grid;
    if (nu == GridU && nv == GridV) {
        grid = torus.grid;
    } else {
        ExprTrees trees{};
        for (size_t k = 0; k < 3; ++k) {
            ExprText text{};
            std::snprintf(text.data(), text.size(), "%s", torus.file.texts[k].c_str());
            trees[k] = ExprParse(text);
        }
        ShadeSampleGrid(trees, torus.settings, nu, nv, grid);
        for (ExprTree* tree : trees)
            ExprFree(tree);
    }
    std::FILE* out = std::fopen(path.c_str(), "w");
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const ShadePoint& p = grid.At(i, j);
            std::fprintf(out, "%.7g %.7g %.7g\n", p.x, p.y, p.z);
        }
        std::fputs("\n", out);
    }
    std::fclose(out);
    return path;
}

std::string GnuplotCommand(const std::string& data)
{
    const std::string script = "/tmp/varilume-shade-bench.gp";
    std::ofstream gp(script);
    gp << "set terminal pngcairo size 1920,1440\n"
          "set output '/tmp/varilume-shade-bench-gnuplot.png'\n"
          "set view 54.7356,135\nset view equal xyz\nunset key\nunset colorbox\n"
          "set pm3d depthorder lighting primary 0.5 specular 0.2\n"
          "splot '"
       << data << "' with pm3d\n";
    return "gnuplot " + script;
}

void BM_GnuplotDenseTorus(benchmark::State& state)
{
    RunProcess(state, GnuplotCommand(WriteGnuplotGrid(GridU, GridV)));
}
BENCHMARK(BM_GnuplotDenseTorus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The example as it is (its 60 samples each way) at 1920 x 1440, whole process.
void BM_RenderExampleProcess(benchmark::State& state)
{
    RunProcess(state, std::string(VARILUME_BINARY) + " render " VARILUME_SOURCE_DIR
                      "/examples/torus.fun --style shaded --size 1920x1440 -o /tmp/varilume-shade-bench.png");
}
BENCHMARK(BM_RenderExampleProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_GnuplotExampleProcess(benchmark::State& state)
{
    RunProcess(state, GnuplotCommand(WriteGnuplotGrid(60, 60)));
}
BENCHMARK(BM_GnuplotExampleProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
