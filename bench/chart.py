"""Draws the benchmarks' charts as self-contained SVGs with no dependencies.

    write_svg(path, series)
        Instructions against input file size, one line per command, both axes
        logarithmic. series: {command: [(file bytes, instructions, joined), ...]}.
        Points with joined true (the text inputs) are drawn as one line per command;
        the others (incompressible data, a different kind of input) as rings beside it.

    write_bars_svg(path, title, groups)
        Seconds as horizontal bars, one group per input, one bar per program, on a
        linear scale. groups: {input: {program: seconds}}, every group naming the same
        programs in the same order.
"""
import math

WIDTH, HEIGHT = 820, 500
LEFT, RIGHT, TOP, BOTTOM = 80, 300, 40, 60
COLOURS = ["#d62728", "#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#7f7f7f", "#ff7f0e",
           "#17becf", "#e377c2"]


def decades(low, high):
    """The powers of ten that bracket [low, high]."""
    return range(math.floor(math.log10(low)), math.ceil(math.log10(high)) + 1)


def label(power, unit):
    names = {0: "1", 3: "1k", 6: "1M", 9: "1G", 12: "1T"}
    value = names.get(power) or {1: "10", 2: "100"}[power % 3] + names[power - power % 3][1:]
    return value + unit


def write_svg(path, series):
    xs = [x for points in series.values() for x, _, _ in points]
    ys = [y for points in series.values() for _, y, _ in points]
    xd, yd = decades(min(xs), max(xs)), decades(min(ys), max(ys))
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def px(x):
        return LEFT + plot_w * (math.log10(x) - xd[0]) / (xd[-1] - xd[0])

    def py(y):
        return TOP + plot_h * (1 - (math.log10(y) - yd[0]) / (yd[-1] - yd[0]))

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
           f'viewBox="0 0 {WIDTH} {HEIGHT}" font-family="sans-serif" font-size="12">',
           f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
           f'<text x="{LEFT}" y="24" font-size="15">Instructions per run against the size '
           f'of input.txt.gz (both scales logarithmic)</text>']
    for power in xd:
        x = px(10.0 ** power)
        out.append(f'<line x1="{x:.1f}" y1="{TOP}" x2="{x:.1f}" y2="{TOP + plot_h}" '
                   f'stroke="#ddd"/>')
        out.append(f'<text x="{x:.1f}" y="{TOP + plot_h + 18}" text-anchor="middle">'
                   f'{label(power, "B")}</text>')
    for power in yd:
        y = py(10.0 ** power)
        out.append(f'<line x1="{LEFT}" y1="{y:.1f}" x2="{LEFT + plot_w}" y2="{y:.1f}" '
                   f'stroke="#ddd"/>')
        out.append(f'<text x="{LEFT - 8}" y="{y + 4:.1f}" text-anchor="end">'
                   f'{label(power, "")}</text>')
    out.append(f'<rect x="{LEFT}" y="{TOP}" width="{plot_w}" height="{plot_h}" fill="none" '
               f'stroke="#444"/>')
    out.append(f'<text x="{LEFT + plot_w / 2:.1f}" y="{HEIGHT - 16}" text-anchor="middle">'
               f'compressed file size</text>')
    out.append(f'<text transform="translate(18 {TOP + plot_h / 2:.1f}) rotate(-90)" '
               f'text-anchor="middle">instructions, whole process</text>')

    for index, (name, points) in enumerate(series.items()):
        colour = COLOURS[index % len(COLOURS)]
        width = 3 if name.startswith("gzpeek") else 1.5
        line = sorted((x, y) for x, y, joined in points if joined)
        coords = " ".join(f"{px(x):.1f},{py(y):.1f}" for x, y in line)
        out.append(f'<polyline points="{coords}" fill="none" stroke="{colour}" '
                   f'stroke-width="{width}"/>')
        for x, y, joined in points:
            fill = colour if joined else "white"
            out.append(f'<circle cx="{px(x):.1f}" cy="{py(y):.1f}" r="3.5" fill="{fill}" '
                       f'stroke="{colour}" stroke-width="1.5"/>')
        ly = TOP + 10 + index * 22
        out.append(f'<line x1="{LEFT + plot_w + 16}" y1="{ly}" x2="{LEFT + plot_w + 40}" '
                   f'y2="{ly}" stroke="{colour}" stroke-width="{width}"/>')
        text = name.replace("&", "&amp;").replace("<", "&lt;")
        out.append(f'<text x="{LEFT + plot_w + 46}" y="{ly + 4}">{text}</text>')
    ly = TOP + 10 + len(series) * 22 + 10
    out.append(f'<circle cx="{LEFT + plot_w + 28}" cy="{ly}" r="3.5" fill="white" '
               f'stroke="#444" stroke-width="1.5"/>')
    out.append(f'<text x="{LEFT + plot_w + 46}" y="{ly + 4}">ring: incompressible input</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_bars_svg(path, title, groups):
    programs = list(next(iter(groups.values())))
    longest = max(seconds for bars in groups.values() for seconds in bars.values())
    bar, gap, left, right, top = 16, 22, 270, 90, 50
    plot_w = WIDTH - left - right
    height = top + len(groups) * (18 + len(programs) * bar + gap) + 40
    step = next(s for s in (0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50) if longest / s <= 8)

    def px(seconds):
        return left + plot_w * seconds / (step * math.ceil(longest / step))

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height}" '
           f'viewBox="0 0 {WIDTH} {height}" font-family="sans-serif" font-size="12">',
           f'<rect width="{WIDTH}" height="{height}" fill="white"/>',
           f'<text x="{left}" y="24" font-size="15">{title}</text>']
    bottom = height - 40
    for index in range(math.ceil(longest / step) + 1):
        x = px(index * step)
        out.append(f'<line x1="{x:.1f}" y1="{top - 8}" x2="{x:.1f}" y2="{bottom}" '
                   f'stroke="#ddd"/>')
        out.append(f'<text x="{x:.1f}" y="{bottom + 16}" text-anchor="middle">'
                   f'{index * step:g} s</text>')
    y = top
    for group, bars in groups.items():
        out.append(f'<text x="8" y="{y + 12}" font-weight="bold">{group}</text>')
        y += 18
        for index, name in enumerate(programs):
            colour = COLOURS[index % len(COLOURS)]
            seconds = bars[name]
            text = name.replace("&", "&amp;").replace("<", "&lt;")
            out.append(f'<text x="{left - 8}" y="{y + bar - 4}" text-anchor="end">{text}</text>')
            out.append(f'<rect x="{left}" y="{y + 2}" width="{px(seconds) - left:.1f}" '
                       f'height="{bar - 4}" fill="{colour}"/>')
            out.append(f'<text x="{px(seconds) + 6:.1f}" y="{y + bar - 4}">{seconds:.2f} s</text>')
            y += bar
        y += gap
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
