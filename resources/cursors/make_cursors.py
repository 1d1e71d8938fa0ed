#!/usr/bin/env python3
"""Draws the two picture-area cursors as 32x32 XPM files (black on a white
halo, so they show on any picture). Run it again after changing a shape."""

SIZE = 32


def blank():
    return [[' '] * SIZE for _ in range(SIZE)]


def halo(grid):
    out = [row[:] for row in grid]
    for y in range(SIZE):
        for x in range(SIZE):
            if grid[y][x] != '#':
                continue
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    yy, xx = y + dy, x + dx
                    if 0 <= yy < SIZE and 0 <= xx < SIZE and out[yy][xx] == ' ':
                        out[yy][xx] = '.'
    return out


def select_cursor():
    g = blank()
    c = 10
    for i in range(1, 20):
        if abs(i - c) > 1:
            g[c][i] = '#'
            g[i][c] = '#'
    # a dashed frame: what the drag will mark
    for i in range(14, 30):
        if (i // 2) % 2 == 0:
            g[14][i] = '#'
            g[29][i] = '#'
            g[i][14] = '#'
            g[i][29] = '#'
    return halo(g), (c, c)


def move_cursor():
    g = blank()
    c = 15
    for i in range(3, 28):
        g[c][i] = '#'
        g[i][c] = '#'
    for k in range(1, 5):
        for d in range(-k, k + 1):
            g[3 + k][c + d] = '#'      # up
            g[27 - k][c + d] = '#'     # down
            g[c + d][3 + k] = '#'      # left
            g[c + d][27 - k] = '#'     # right
    return halo(g), (c, c)


def write(name, grid, hotspot):
    lines = [f'"{SIZE} {SIZE} 3 1 {hotspot[0]} {hotspot[1]}",',
             '"  c None",', '". c #FFFFFF",', '"# c #000000",']
    for row in grid:
        lines.append('"' + ''.join(row) + '",')
    lines[-1] = lines[-1].rstrip(',')
    with open(name + '.xpm', 'w') as f:
        f.write('/* XPM */\nstatic const char *' + name + '[] = {\n')
        f.write('\n'.join(lines) + '\n};\n')


write('KVSELECT', *select_cursor())
write('KVMOVE', *move_cursor())
