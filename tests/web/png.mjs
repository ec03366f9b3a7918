// Screenshots from the browser come as PNG; the C++ checks read binary PPM
// (P6). This turns the one into the other, pixel for pixel: 8-bit RGB or
// RGBA, not interlaced, as Chromium writes them.
import zlib from 'node:zlib';

function paeth(a, b, c) {
  const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// {width, height, rgb: Buffer of width * height * 3}
export function decodePng(png) {
  if (png.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let at = 8, width = 0, height = 0, depth = 0, type = 0, interlace = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), kind = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      interlace = body[12];
    } else if (kind === 'IDAT') {
      data.push(body);
    } else if (kind === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  if (depth !== 8 || (type !== 2 && type !== 6) || interlace !== 0)
    throw new Error(`PNG of depth ${depth}, type ${type}, interlace ${interlace} not read here`);
  const channels = type === 6 ? 4 : 3, stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const from = y * (stride + 1) + 1, to = y * stride;
    for (let x = 0; x < stride; ++x) {
      const v = raw[from + x];
      const a = x >= channels ? rows[to + x - channels] : 0;
      const b = y > 0 ? rows[to - stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[to - stride + x - channels] : 0;
      let out;
      switch (filter) {
        case 0: out = v; break;
        case 1: out = v + a; break;
        case 2: out = v + b; break;
        case 3: out = v + ((a + b) >> 1); break;
        case 4: out = v + paeth(a, b, c); break;
        default: throw new Error(`PNG filter ${filter}`);
      }
      rows[to + x] = out & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < width * height; ++i, j += channels) {
    rgb[i * 3] = rows[j];
    rgb[i * 3 + 1] = rows[j + 1];
    rgb[i * 3 + 2] = rows[j + 2];
  }
  return {width, height, rgb};
}

export function encodePpm({width, height, rgb}) {
  return Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`, 'latin1'), rgb]);
}
