// The preview page's view: the recorded moves (inflated from the page's data elements) drawn with
// three.js, cuts coloured by depth or by tool, rapids and air moves apart, the stock, markers for
// the start, the end, tool changes and warnings; a click on a move selects its line, a click on a
// listed line selects its moves; the player hides the moves after a line.
//
// For tests (harmless otherwise), window.kestrinPreview:
//   ready            a promise, resolved once the view has been drawn (rejected when it cannot be)
//   view(name)       "top", "front", "side" or "iso": the camera looks that way, the work fitted
//   selectLine(n)    selects line n (its moves, or the last move before it) and centres the view
//   selected()       {line, moves, text} of the selection, or null
//   play(n)          shows the moves of lines up to n only (n >= last line: all)
//   project(x, y, z) the pixel [x, y] in the viewport (CSS pixels) of a point of the program
//   depthColour(z)   the [r, g, b] (0-255) that a cut at Z z is drawn in (by depth)
//   info             the page's data (units, boxes, tools, warnings, stock)
(function () {
  'use strict';

  const info = JSON.parse(document.getElementById('page-info').textContent);
  const api = { info: info };
  window.kestrinPreview = api;
  const status = document.getElementById('status');

  // Deepest first: the legend's bottom colour is the deepest cut's.
  const kRamp = [[0x3b, 0x0f, 0x70], [0x21, 0x66, 0xac], [0x1a, 0x98, 0x50], [0x9a, 0xb8, 0x1c],
    [0xe6, 0x9f, 0x00]];
  const kToolColours = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#8c564b', '#e377c2',
    '#17becf', '#bcbd22'];
  const kRapid = [0xee, 0xa0, 0x6c], kAir = [0x26, 0xa6, 0x9a], kHighlight = 0xff00cc;
  const unit = info.inch ? 'inch' : 'mm';

  function rampAt(f) {
    f = Math.min(1, Math.max(0, f)) * (kRamp.length - 1);
    const i = Math.min(kRamp.length - 2, Math.floor(f)), t = f - i;
    return kRamp[i].map((c, k) => Math.round(c + (kRamp[i + 1][k] - c) * t));
  }
  function toolColour(tool) {  // tool: 1 + index in info.tools, 0 before any T
    if (tool === 0) return [0x44, 0x44, 0x44];
    const h = kToolColours[(tool - 1) % kToolColours.length];
    return [1, 3, 5].map(i => parseInt(h.substr(i, 2), 16));
  }
  function css(rgb) { return 'rgb(' + rgb.join(',') + ')'; }

  async function blob(name) {
    const el = document.getElementById('data-' + name);
    if (!el) return new Uint8Array(0);
    const text = atob(el.textContent.trim());
    const packed = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) packed[i] = text.charCodeAt(i);
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // --- the data -----------------------------------------------------------------------------
  let workTop = Infinity, rotary = false;
  let moves = 0, kinds, tools, counts, lines, points, firstPoint, category, source, lineStarts;
  const kCut = 0, kRapidMove = 1, kAirMove = 2;

  function decode(parts) {
    kinds = parts[0];
    tools = parts[1];
    counts = new Uint16Array(parts[2].buffer, 0, parts[2].length >> 1);
    lines = new Uint32Array(parts[3].buffer, 0, parts[3].length >> 2);
    points = new Float32Array(parts[4].buffer, 0, parts[4].length >> 2);
    source = parts[5];
    moves = kinds.length;
    firstPoint = new Uint32Array(moves);
    let p = 0;
    for (let i = 0; i < moves; ++i) {
      if (kinds[i] & 128) p += 1;
      firstPoint[i] = p - 1;
      p += counts[i];
    }
    // A program that turns the part: its cuts' depth is their radius about X.
    rotary = false;
    for (let i = 0; i < moves && !rotary; ++i) rotary = (kinds[i] & 16) !== 0;
    // The work's top: 0 where the cuts reach it, else the first cut's lowest point; a feed move
    // wholly above it is an air move (none on a lathe, whose Z runs along the part, nor where the
    // part turns).
    let top = Infinity, low = Infinity;
    for (let i = 0; i < moves && top === Infinity; ++i) {
      if ((kinds[i] & 3) !== 2) continue;
      for (let k = 0; k <= counts[i]; ++k) top = Math.min(top, points[3 * (firstPoint[i] + k) + 2]);
    }
    for (let i = 0; i < moves; ++i) {
      if ((kinds[i] & 3) !== 2) continue;
      for (let k = 0; k <= counts[i]; ++k) low = Math.min(low, points[3 * (firstPoint[i] + k) + 2]);
    }
    if (low <= 1e-6) top = 0;
    workTop = top;
    category = new Uint8Array(moves);
    for (let i = 0; i < moves; ++i) {
      if ((kinds[i] & 3) !== 2) { category[i] = kRapidMove; continue; }
      let above = !info.lathe && !rotary;
      for (let k = 0; k <= counts[i] && above; ++k)
        above = points[3 * (firstPoint[i] + k) + 2] > top + 1e-6;
      category[i] = above ? kAirMove : kCut;
    }
    let n = 1;
    for (let i = 0; i < source.length; ++i) if (source[i] === 10) ++n;
    lineStarts = new Uint32Array(n);
    n = 1;
    for (let i = 0; i < source.length; ++i) if (source[i] === 10) lineStarts[n++] = i + 1;
  }
  const utf8 = new TextDecoder('utf-8');
  function lineText(line) {
    if (line < 1 || line >= lineStarts.length) return '';
    const from = lineStarts[line - 1], to = lineStarts[line] - 1;
    return utf8.decode(source.subarray(from, to));
  }
  function point(i, k) {
    const at = 3 * (firstPoint[i] + k);
    return [points[at], points[at + 1], points[at + 2]];
  }
  // What the cuts are coloured by: Z; where the part turns, the radius about X; on a lathe, X.
  function depthAt(at) { return depthOf(points, at); }
  function depthOf(p, at) {
    if (info.lathe) return p[at];
    return rotary ? Math.hypot(p[at + 1], p[at + 2]) : p[at + 2];
  }
  function depthRange() {
    let lo = Infinity, hi = -Infinity;
    for (let i = 0; i < moves; ++i) {
      if (category[i] !== kCut) continue;
      for (let k = 0; k <= counts[i]; ++k) {
        const z = depthAt(3 * (firstPoint[i] + k));
        lo = Math.min(lo, z);
        hi = Math.max(hi, z);
      }
    }
    // The depth of the work: from the deepest cut up to the work's top (a plunge from above it
    // does not stretch the scale).
    if (!info.lathe && !rotary && lo < workTop) hi = Math.min(hi, workTop);
    return lo <= hi ? [lo, hi] : [0, 0];
  }

  // --- the scene ----------------------------------------------------------------------------
  const stage = document.getElementById('stage');
  const labels = document.getElementById('labels');
  // The stock is drawn first, in a scene of its own, and the path over it: the path is never
  // hidden under the surface that it cut.
  let stockScene, stockPart;
  let renderer, scene, part, ortho, persp, camera, controls, depth, box;
  const layers = [];  // per category: {object, mirror, segMove, segments}
  let highlight = null, selection = null, playLine = Infinity;
  const markers = {};  // name -> THREE.Points
  let warningPoints = [];  // [{warning, position}]

  function partMatrix() {
    const m = new THREE.Matrix4();
    // A lathe: Z to the right, X up (a diameter drawn as its radius), Y toward the viewer.
    if (info.lathe) {
      const s = info.diameter ? 0.5 : 1;
      m.set(0, 0, 1, 0, 0, -1, 0, 0, s, 0, 0, 0, 0, 0, 0, 1);
    }
    return m;
  }

  function buildLayer(cat, colourBy) {
    let segments = 0;
    for (let i = 0; i < moves; ++i) if (category[i] === cat) segments += counts[i];
    const pos = new Float32Array(segments * 6), col = new Float32Array(segments * 6);
    const segMove = new Uint32Array(segments);
    let s = 0;
    for (let i = 0; i < moves; ++i) {
      if (category[i] !== cat) continue;
      const base = 3 * firstPoint[i];
      for (let k = 0; k < counts[i]; ++k, ++s) {
        for (let c = 0; c < 6; ++c) pos[6 * s + c] = points[base + 3 * k + c];
        segMove[s] = i;
      }
    }
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(pos, 3));
    geometry.setAttribute('color', new THREE.BufferAttribute(col, 3));
    const layer = { cat: cat, geometry: geometry, segMove: segMove, segments: segments };
    colourLayer(layer, colourBy);
    return layer;
  }
  function colourLayer(layer, colourBy) {
    const pos = layer.geometry.attributes.position.array;
    const col = layer.geometry.attributes.color.array;
    const span = depth[1] - depth[0];
    for (let s = 0; s < layer.segments; ++s) {
      const i = layer.segMove[s];
      for (let v = 0; v < 2; ++v) {
        let rgb;
        if (layer.cat === kRapidMove) rgb = kRapid;
        else if (layer.cat === kAirMove) rgb = kAir;
        else if (colourBy === 'tool') rgb = toolColour(tools[i]);
        else rgb = rampAt(span > 0 ? (depthOf(pos, 6 * s + 3 * v) - depth[0]) / span : 0);
        for (let c = 0; c < 3; ++c) col[6 * s + 3 * v + c] = rgb[c] / 255;
      }
    }
    layer.geometry.attributes.color.needsUpdate = true;
  }

  function addLayers(colourBy) {
    const mirror = new THREE.Group();
    mirror.scale.set(-1, 1, 1);  // the lathe's other half, about the axis (X -> -X)
    for (const cat of [kRapidMove, kAirMove, kCut]) {
      const layer = buildLayer(cat, colourBy);
      const rapid = cat === kRapidMove;
      const material = new THREE.LineBasicMaterial({ vertexColors: THREE.VertexColors,
        depthWrite: !rapid });
      layer.object = new THREE.LineSegments(layer.geometry, material);
      // Rapids beneath the cuts: opaque (three.js draws what is transparent after everything
      // else), drawn first, and writing no depth that would hide a cut.
      layer.object.renderOrder = rapid ? 1 : 2;
      part.add(layer.object);
      if (info.lathe) {
        const faint = new THREE.LineBasicMaterial({ vertexColors: THREE.VertexColors,
          transparent: true, opacity: 0.3, depthWrite: false });
        layer.mirror = new THREE.LineSegments(layer.geometry, faint);
        layer.mirror.renderOrder = 1;
        mirror.add(layer.mirror);
      }
      layers[cat] = layer;
    }
    if (info.lathe) part.add(mirror);
  }

  function makePoints(list, colours, size) {
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(new Float32Array(list.flat()), 3));
    g.setAttribute('color', new THREE.BufferAttribute(
      new Float32Array(colours.flat().map(c => c / 255)), 3));
    const m = new THREE.PointsMaterial({ size: size, sizeAttenuation: false,
      vertexColors: THREE.VertexColors, depthTest: false });
    const p = new THREE.Points(g, m);
    p.renderOrder = 5;
    part.add(p);
    return p;
  }

  // The move that shows where line n leaves the tool: its last move, or the last before it.
  function lastMoveUpTo(n) {
    let lo = 0, hi = moves;  // first move with line > n
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (lines[mid] <= n) lo = mid + 1; else hi = mid;
    }
    return lo - 1;
  }
  function movesOf(n) {
    const last = lastMoveUpTo(n);
    const found = [];
    for (let i = last; i >= 0 && lines[i] === n; --i) found.unshift(i);
    return found;
  }

  function addMarkers() {
    if (moves > 0) {
      markers.start = makePoints([point(0, 0)], [[0x10, 0xa0, 0x10]], 11);
      markers.end = makePoints([point(moves - 1, counts[moves - 1])], [[0xd0, 0x10, 0x10]], 11);
    }
    const changes = [], changeColours = [];
    for (let i = 0; i < moves; ++i)
      if (tools[i] !== 0 && (i === 0 || tools[i] !== tools[i - 1])) {
        changes.push(point(i, 0));
        changeColours.push(toolColour(tools[i]));
      }
    if (changes.length) markers.tools = makePoints(changes, changeColours, 9);
    warningPoints = [];
    for (const w of info.warnings) {
      const i = lastMoveUpTo(w.line);
      if (i < 0) continue;
      warningPoints.push({ warning: w, position: point(i, counts[i]) });
    }
    if (warningPoints.length)
      markers.warnings = makePoints(warningPoints.map(w => w.position),
        warningPoints.map(() => [0xff, 0x8c, 0x00]), 7);
  }

  function addAxes(size) {
    const names = ['X', 'Y', 'Z'], colours = [0xd32f2f, 0x2e7d32, 0x1565c0];
    api.axisTips = [];
    for (let a = 0; a < 3; ++a) {
      const dir = new THREE.Vector3(Number(a === 0), Number(a === 1), Number(a === 2));
      const arrow = new THREE.ArrowHelper(dir, new THREE.Vector3(), size, colours[a],
        size * 0.2, size * 0.08);
      arrow.renderOrder = 4;
      part.add(arrow);
      const label = document.createElement('span');
      label.textContent = names[a];
      label.style.color = '#' + colours[a].toString(16).padStart(6, '0');
      label.id = 'axis-' + names[a].toLowerCase();
      labels.appendChild(label);
      api.axisTips.push({ label: label, at: dir.multiplyScalar(size * 1.15).toArray() });
    }
    const u = document.createElement('span');
    u.id = 'axis-unit';
    u.textContent = unit;
    u.style.color = '#444';
    labels.appendChild(u);
    api.axisTips.push({ label: u, at: [-size * 0.25, -size * 0.25, 0] });
  }

  // --- the stock ----------------------------------------------------------------------------
  // A top-view stock is a block: its surface, and sides from the surface's edge down to a base
  // under the deepest cut, and the base, so that holes and pockets read as cut into solid stock.
  function addSides(vertices, index, cols, rows, st) {
    const base = st.bottom - Math.max(0.05 * (st.top - st.bottom), st.cell);
    // The edge's cells in order around the grid, each corner once.
    const ring = [];
    for (let c = 0; c < cols; ++c) ring.push([0, c]);
    for (let r = 1; r < rows; ++r) ring.push([r, cols - 1]);
    for (let c = cols - 2; c >= 0 && rows > 1; --c) ring.push([rows - 1, c]);
    for (let r = rows - 2; r >= 1 && cols > 1; --r) ring.push([r, 0]);
    // Vertices of their own (the sides' normals are not the surface's): each edge cell at the
    // surface and at the base.
    const first = vertices.length / 3;
    for (const [r, c] of ring) {
      const at = 3 * (r * cols + c);
      vertices.push(vertices[at], vertices[at + 1], vertices[at + 2]);
      vertices.push(vertices[at], vertices[at + 1], base);
    }
    for (let i = 0; i < ring.length; ++i) {
      const a = first + 2 * i, b = first + 2 * ((i + 1) % ring.length);
      index.push(a, a + 1, b + 1, a, b + 1, b);
    }
    const x0 = st.x0 + 0.5 * st.cell, y0 = st.y0 + 0.5 * st.cell;
    const x1 = st.x0 + (cols - 0.5) * st.cell, y1 = st.y0 + (rows - 0.5) * st.cell;
    const under = vertices.length / 3;
    vertices.push(x0, y0, base, x1, y0, base, x1, y1, base, x0, y1, base);
    index.push(under, under + 2, under + 1, under, under + 3, under + 2);
  }

  function addStock(heights) {
    const st = info.stock;
    if (!st || !heights.length) return null;
    const h = new Float32Array(heights.buffer, 0, heights.length >> 2);
    const vertices = [], index = [];
    let cols = st.cols, rows = st.rows, wrap = false;
    if (st.shape === 'top') {
      for (let r = 0; r < rows; ++r)
        for (let c = 0; c < cols; ++c)
          vertices.push(st.x0 + (c + 0.5) * st.cell, st.y0 + (r + 0.5) * st.cell, h[r * cols + c]);
    } else if (st.shape === 'cylinder') {
      wrap = true;
      for (let r = 0; r < rows; ++r) {
        const a = (r + 0.5) * 2 * Math.PI / rows;
        for (let c = 0; c < cols; ++c) {
          const rad = h[r * cols + c];
          // Where the tool meets the part when A stands at the row's angle.
          vertices.push(st.x0 + (c + 0.5) * st.cell, -rad * Math.sin(a), rad * Math.cos(a));
        }
      }
    } else if (st.shape === 'lathe') {
      wrap = true;
      const around = 72;
      rows = around;
      for (let r = 0; r < around; ++r) {
        const a = r * 2 * Math.PI / around;
        for (let c = 0; c < cols; ++c) {
          const rad = h[c];
          vertices.push(rad * Math.cos(a), rad * Math.sin(a), st.x0 + (c + 0.5) * st.cell);
        }
      }
    } else {
      return null;
    }
    const last = wrap ? rows : rows - 1;
    for (let r = 0; r < last; ++r) {
      const r2 = (r + 1) % rows;
      for (let c = 0; c + 1 < cols; ++c) {
        const a = r * cols + c, b = a + 1, d = r2 * cols + c, e = d + 1;
        index.push(a, b, e, a, e, d);
      }
    }
    if (st.shape === 'top') addSides(vertices, index, cols, rows, st);
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(new Float32Array(vertices), 3));
    g.setIndex(index);
    g.computeVertexNormals();
    const m = new THREE.MeshLambertMaterial({ color: 0xc8b89a, side: THREE.DoubleSide });
    const mesh = new THREE.Mesh(g, m);
    stockPart.add(mesh);
    return mesh;
  }

  // --- the camera ---------------------------------------------------------------------------
  let centre = new THREE.Vector3(), extent = 1;
  function fitFrustum() {
    const w = stage.clientWidth, h = stage.clientHeight;
    const half = extent * 0.62;
    ortho.left = -half * w / h; ortho.right = half * w / h;
    ortho.top = half; ortho.bottom = -half;
    ortho.near = -extent * 100; ortho.far = extent * 100;
    ortho.updateProjectionMatrix();
    persp.aspect = w / h;
    persp.near = extent / 100; persp.far = extent * 100;
    persp.updateProjectionMatrix();
    renderer.setSize(w, h);
  }
  const kViews = { top: [0, -1e-5, 1], front: [0, -1, 0], side: [1, 0, 0], iso: [1, -1, 1] };
  function view(name) {
    const d = new THREE.Vector3().fromArray(kViews[name] || kViews.iso).normalize();
    ortho.zoom = 1;
    ortho.updateProjectionMatrix();
    // The perspective camera at the distance where the work fills its height as it does in the
    // orthographic one.
    const distance = extent * 0.62 / Math.tan(persp.fov * Math.PI / 360);
    controls.target.copy(centre);
    camera.position.copy(centre).addScaledVector(d, camera === ortho ? extent * 4 : distance);
    camera.up.set(0, 0, 1);
    camera.lookAt(centre);
    controls.update();
    render();
  }
  api.view = view;

  function render() {
    if (!renderer) return;
    renderer.clear();
    renderer.render(stockScene, camera);
    renderer.clearDepth();
    renderer.render(scene, camera);
    for (const tip of api.axisTips || []) {
      const p = project(tip.at[0], tip.at[1], tip.at[2], true);
      tip.label.style.left = p[0] + 'px';
      tip.label.style.top = p[1] + 'px';
    }
  }

  function project(x, y, z, local) {
    const v = new THREE.Vector3(x, y, z).applyMatrix4(part.matrixWorld).project(camera);
    const px = (v.x + 1) / 2 * stage.clientWidth, py = (1 - v.y) / 2 * stage.clientHeight;
    if (local) return [px, py];
    const r = renderer.domElement.getBoundingClientRect();
    return [r.left + px, r.top + py];
  }
  api.project = (x, y, z) => project(x, y, z, false);
  api.depthColour = z => {
    const span = depth[1] - depth[0];
    return rampAt(span > 0 ? (z - depth[0]) / span : 0);
  };

  // --- selection ----------------------------------------------------------------------------
  function escape(text) {
    const entities = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
    return text.replace(/[&<>"]/g, c => entities[c]);
  }
  function fmt(v) { return (Math.round(v * 1000) / 1000).toString(); }

  function setHighlight(list) {
    if (highlight) { part.remove(highlight); highlight.geometry.dispose(); highlight = null; }
    let segments = 0;
    for (const i of list) segments += counts[i];
    if (!segments) return;
    const pos = new Float32Array(segments * 6);
    let s = 0;
    for (const i of list)
      for (let k = 0; k < counts[i]; ++k, ++s)
        for (let c = 0; c < 6; ++c) pos[6 * s + c] = points[3 * (firstPoint[i] + k) + c];
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(pos, 3));
    highlight = new THREE.LineSegments(g, new THREE.LineBasicMaterial({ color: kHighlight,
      depthTest: false }));
    highlight.renderOrder = 6;
    part.add(highlight);
  }

  const kKindNames = ['rapid', 'travel (spindle off)', 'feed'];
  function select(line, list, warning) {
    selection = { line: line, moves: list, text: lineText(line) };
    setHighlight(list);
    let html = '<p><b>Line ' + line + '</b>: <code>' + escape(selection.text) + '</code></p>';
    if (list.length) {
      const i = list[list.length - 1];
      const here = lines[i] === line;
      const kind = kKindNames[kinds[i] & 3] + (kinds[i] & 4 ? ' arc' : '') +
        (category[i] === kAirMove ? ' (air move)' : '');
      const end = point(i, counts[i]);
      const count = list.length + ' move' + (list.length > 1 ? 's' : '');
      html += '<p>' + (here ? count + ', the last a ' + kind :
        'no move of its own; the tool stands where line ' + lines[i] + ' left it') +
        ': to X' + fmt(end[0]) + ' Y' + fmt(end[1]) + ' Z' + fmt(end[2]) + ' ' + unit +
        (tools[i] ? ', tool T' + info.tools[tools[i] - 1] : '') + '</p>';
    }
    for (const w of info.warnings)
      if (w.line === line)
        html += '<p class="' + (w === warning ? 'warning current' : 'warning') + '">warning ' +
          escape(w.kind) + ': ' + escape(w.message) + '</p>';
    document.getElementById('selection').innerHTML = html;
    showSource(line);
    for (const el of document.querySelectorAll('#warning-list div'))
      el.classList.toggle('current', Number(el.dataset.line) === line);
    for (const tr of document.querySelectorAll('main tr.current')) tr.classList.remove('current');
    const row = document.getElementById('L' + line);  // in the tables' listing of lines
    if (row) row.classList.add('current');
    render();
  }

  function selectLine(n, focus) {
    n = Math.max(1, Math.floor(n));
    let list = movesOf(n);
    if (!list.length) {
      const i = lastMoveUpTo(n);
      list = i >= 0 ? [i] : [];
    }
    select(n, list);
    if (focus !== false && list.length) {
      // Pan to the moves' middle, keeping the direction and zoom.
      const b = new THREE.Box3();
      for (const i of list)
        for (let k = 0; k <= counts[i]; ++k) b.expandByPoint(new THREE.Vector3(...point(i, k)));
      const to = b.getCenter(new THREE.Vector3()).applyMatrix4(part.matrixWorld);
      const shift = to.sub(controls.target);
      controls.target.add(shift);
      camera.position.add(shift);
      controls.update();
      render();
    }
    return selection;
  }
  api.selectLine = n => selectLine(n, true);
  api.selected = () => selection;

  function showSource(line) {
    const el = document.getElementById('source');
    const total = lineStarts.length - 1;
    const from = Math.max(1, line - 12), to = Math.min(total, line + 12);
    let html = '';
    for (let n = from; n <= to; ++n)
      html += '<div data-line="' + n + '"' + (n === line ? ' class="current"' : '') +
        '><span class="n">' + n + '</span>' + escape(lineText(n)) + '</div>';
    el.innerHTML = html;
    const current = el.querySelector('.current');
    if (current) el.scrollTop = current.offsetTop - el.clientHeight / 2;
  }

  // The move under a click: the nearest drawn segment within 6 pixels; a warning's marker first.
  function pick(clientX, clientY) {
    const r = renderer.domElement.getBoundingClientRect();
    const x = clientX - r.left, y = clientY - r.top;
    const w = stage.clientWidth, h = stage.clientHeight;
    const m = new THREE.Matrix4().multiplyMatrices(camera.projectionMatrix,
      camera.matrixWorldInverse).multiply(part.matrixWorld);
    const e = m.elements;
    function screen(px, py, pz, out) {
      const cw = e[3] * px + e[7] * py + e[11] * pz + e[15];
      out[0] = ((e[0] * px + e[4] * py + e[8] * pz + e[12]) / cw + 1) / 2 * w;
      out[1] = (1 - (e[1] * px + e[5] * py + e[9] * pz + e[13]) / cw) / 2 * h;
    }
    const a = [0, 0], b = [0, 0];
    if (markers.warnings && markers.warnings.visible) {
      for (const wp of warningPoints) {
        if (wp.warning.line > playLine) continue;
        screen(wp.position[0], wp.position[1], wp.position[2], a);
        if (Math.hypot(a[0] - x, a[1] - y) <= 6) return { warning: wp.warning };
      }
    }
    let best = 36, found = -1;
    for (const layer of layers) {
      if (!layer || !layer.object.visible) continue;
      const pos = layer.geometry.attributes.position.array;
      const shown = Math.min(layer.segments, layer.geometry.drawRange.count / 2);
      for (let s = 0; s < shown; ++s) {
        screen(pos[6 * s], pos[6 * s + 1], pos[6 * s + 2], a);
        screen(pos[6 * s + 3], pos[6 * s + 4], pos[6 * s + 5], b);
        const dx = b[0] - a[0], dy = b[1] - a[1], len = dx * dx + dy * dy;
        let t = len > 0 ? ((x - a[0]) * dx + (y - a[1]) * dy) / len : 0;
        t = Math.max(0, Math.min(1, t));
        const ex = a[0] + t * dx - x, ey = a[1] + t * dy - y, d = ex * ex + ey * ey;
        // A cut wins a tie with a rapid beneath it.
        if (d < best || (d === best && layer.cat === kCut)) { best = d; found = layer.segMove[s]; }
      }
    }
    return found >= 0 ? { move: found } : null;
  }
  api.pick = pick;

  // --- the player ---------------------------------------------------------------------------
  function play(n) {
    playLine = n;
    const limit = lastMoveUpTo(n);  // the last move shown
    for (const layer of layers) {
      if (!layer) continue;
      let lo = 0, hi = layer.segments;  // segments whose move is at or before limit
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (layer.segMove[mid] <= limit) lo = mid + 1; else hi = mid;
      }
      layer.geometry.setDrawRange(0, lo * 2);
    }
    if (markers.warnings) {
      let shown = 0;
      while (shown < warningPoints.length && warningPoints[shown].warning.line <= n) ++shown;
      markers.warnings.geometry.setDrawRange(0, shown);
    }
    document.getElementById('play').value = Math.min(n, info.lines);
    document.getElementById('play-line').textContent = n >= info.lines ? 'all' : String(n);
    render();
  }
  api.play = play;

  // --- the page around the view ---------------------------------------------------------------
  function legend() {
    const by = colourBy() === 'tool' ? 'tool' :
      (info.lathe ? 'X (' : rotary ? 'radius about X (' : 'depth (Z, ') + unit + ')';
    let html = '<div><b>Cuts by ' + by + '</b></div>';
    if (colourBy() === 'tool') {
      html += '<div id="legend-tools">';
      for (let t = 0; t < info.tools.length; ++t)
        html += '<div><span class="swatch" style="height:8px;background:' + css(toolColour(t + 1)) +
          '"></span>T' + info.tools[t] + '</div>';
      if (!info.tools.length) html += '<div>no T word</div>';
      html += '</div>';
    } else {
      const stops = [];
      for (let i = 0; i <= 10; ++i) stops.push(css(rampAt(1 - i / 10)));
      html += '<div class="ramp"><div class="bar" style="background:linear-gradient(' +
        stops.join(',') + ')"></div><div class="ends"><span id="legend-z-max">' + fmt(depth[1]) +
        '</span><span id="legend-z-min">' + fmt(depth[0]) + '</span></div></div>';
    }
    const swatch = rgb => '<span class="swatch" style="background:' + css(rgb) + '"></span>';
    html += '<div>' + swatch(kRapid) + 'rapid, travel</div>' +
      '<div>' + swatch(kAir) + 'air (feed above the work)</div>' +
      '<div><span class="dot" style="background:#10a010"></span>start ' +
      '<span class="dot" style="background:#d01010"></span>end ' +
      '<span class="dot" style="background:#ff8c00"></span>warning</div>';
    if (info.tools.length > 1 || colourBy() === 'tool')
      html += '<div><span class="dot" style="background:#555"></span>tool change</div>';
    document.getElementById('legend').innerHTML = html;
  }
  function colourBy() { return document.getElementById('colour-by').value; }

  function listWarnings() {
    const el = document.getElementById('warning-list');
    let html = '';
    info.warnings.forEach((w, i) => {
      html += '<div data-line="' + w.line + '" data-warning="' + i + '"><span class="n">' + w.line +
        '</span>' + escape(w.kind) + ': ' + escape(w.message) + '</div>';
    });
    el.innerHTML = html || '<p class="other">none</p>';
  }

  function toolNote(stockShown) {
    const t = info.tool;
    const d = fmt(t.diameter) + ' ' + unit;
    let text = 'Tool: ' + d + ' ' + (t.ball ? 'ball' : 'flat') + ' end' +
      (t.given ? '' : ' (the default; --tool-diameter sets it)') + '. ';
    const st = info.stock;
    if (!st) text += 'Stock: none simulated (no cut, or not a kind of program it is made for).';
    else text += 'Stock: ' + ({ top: 'the top view\'s heights', cylinder: 'a cylinder about X',
      lathe: 'a part turned about Z' })[st.shape] + ', ' + st.cols + (st.shape === 'lathe' ? '' :
      ' x ' + st.rows) + ' cells of ' + fmt(st.cell) + ' ' + unit +
      (stockShown ? '' : ' (not drawn)') + '.';
    if (info.lathe) text += ' A lathe program: Z to the right, X up' +
      (info.diameter ? ' (X words are diameters, drawn as radii)' : '') +
      ', the profile mirrored about the axis.';
    document.getElementById('tool-note').textContent = text;
  }

  function wire() {
    for (const b of document.querySelectorAll('#toolbar [data-view]'))
      b.addEventListener('click', () => view(currentView = b.dataset.view));
    document.getElementById('fit').addEventListener('click', () => view(currentView));
    const toggles = { 'show-cuts': () => [layers[kCut].object],
      'show-rapids': () => [layers[kRapidMove].object],
      'show-air': () => [layers[kAirMove].object],
      'show-stock': () => [api.stockMesh],
      'show-warnings': () => [markers.warnings] };
    for (const id in toggles) {
      const box = document.getElementById(id);
      box.addEventListener('change', () => {
        for (const o of toggles[id]()) if (o) o.visible = box.checked;
        for (const layer of layers)
          if (layer && layer.mirror) layer.mirror.visible = layer.object.visible;
        render();
      });
    }
    document.getElementById('perspective').addEventListener('change', e => {
      const from = camera;
      camera = e.target.checked ? persp : ortho;
      controls.object = camera;
      camera.up.set(0, 0, 1);
      const d = from.position.clone().sub(controls.target).normalize();
      view(null);
      camera.position.copy(controls.target).addScaledVector(d,
        camera.position.distanceTo(controls.target));
      camera.lookAt(controls.target);
      controls.update();
      render();
    });
    document.getElementById('colour-by').addEventListener('change', () => {
      colourLayer(layers[kCut], colourBy());
      legend();
      render();
    });
    const slider = document.getElementById('play');
    slider.max = info.lines;
    slider.value = info.lines;
    slider.addEventListener('input', () => play(Number(slider.value)));
    document.getElementById('play-all').addEventListener('click', () => play(Infinity));
    // Clicks on listed lines: the source, the warnings beside the view, the tables' line links.
    document.getElementById('source').addEventListener('click', e => {
      const row = e.target.closest('[data-line]');
      if (row) selectLine(Number(row.dataset.line), true);
    });
    document.getElementById('warning-list').addEventListener('click', e => {
      const row = e.target.closest('[data-line]');
      if (!row) return;
      selectLine(Number(row.dataset.line), true);
      select(Number(row.dataset.line), selection.moves, info.warnings[Number(row.dataset.warning)]);
    });
    document.querySelector('main').addEventListener('click', e => {
      const link = e.target.closest('a[href^="#L"]');
      if (!link) return;
      e.preventDefault();
      selectLine(Number(link.getAttribute('href').substr(2)), true);
      document.getElementById('viewer').scrollIntoView();
    });
    // A click (not a drag) on the stage picks.
    let down = null;
    renderer.domElement.addEventListener('pointerdown', e => { down = [e.clientX, e.clientY]; });
    renderer.domElement.addEventListener('pointerup', e => {
      if (!down || Math.hypot(e.clientX - down[0], e.clientY - down[1]) > 4) return;
      const hit = pick(e.clientX, e.clientY);
      if (!hit) return;
      if (hit.warning) {
        selectLine(hit.warning.line, false);
        select(hit.warning.line, selection.moves, hit.warning);
      } else {
        select(lines[hit.move], movesOf(lines[hit.move]));
      }
    });
    window.addEventListener('resize', () => { fitFrustum(); render(); });
  }
  let currentView = 'iso';

  async function start() {
    const names = ['kinds', 'tools', 'counts', 'lines', 'points', 'source'];
    const parts = await Promise.all(names.map(blob));
    decode(parts);
    depth = depthRange();
    renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
    renderer.setPixelRatio(window.devicePixelRatio || 1);
    renderer.setClearColor(0xf4f4f2);
    stage.insertBefore(renderer.domElement, labels);
    scene = new THREE.Scene();
    scene.add(new THREE.AmbientLight(0xffffff, 0.55));
    const sun = new THREE.DirectionalLight(0xffffff, 0.6);
    sun.position.set(1, -2, 3);
    scene.add(sun);
    part = new THREE.Group();
    part.matrixAutoUpdate = false;
    part.matrix.copy(partMatrix());
    scene.add(part);
    part.updateMatrixWorld(true);
    renderer.autoClear = false;
    stockScene = new THREE.Scene();
    stockScene.add(new THREE.AmbientLight(0xffffff, 0.55));
    stockScene.add(sun.clone());
    stockPart = new THREE.Group();
    stockPart.matrixAutoUpdate = false;
    stockPart.matrix.copy(part.matrix);
    stockScene.add(stockPart);
    stockPart.updateMatrixWorld(true);

    const all = info.allBox;
    box = new THREE.Box3(new THREE.Vector3(...(all ? all.min : [0, 0, 0])),
      new THREE.Vector3(...(all ? all.max : [1, 1, 1])));
    const st = info.stock;
    const stockBytes = st ? await blob('stock') : new Uint8Array(0);
    addLayers(colourBy());
    api.stockMesh = addStock(stockBytes);
    if (api.stockMesh) {  // in the program's coordinates, as the box is
      api.stockMesh.geometry.computeBoundingBox();
      box.union(api.stockMesh.geometry.boundingBox);
    }
    addMarkers();
    const worldBox = box.clone().applyMatrix4(part.matrix);
    centre = worldBox.getCenter(new THREE.Vector3());
    const size = worldBox.getSize(new THREE.Vector3());
    extent = Math.max(size.x, size.y, size.z, 1e-3);
    addAxes(extent * 0.12);

    ortho = new THREE.OrthographicCamera(-1, 1, 1, -1, -1, 1);
    persp = new THREE.PerspectiveCamera(35, 1, 0.1, 1000);
    camera = ortho;
    ortho.up.set(0, 0, 1);
    persp.up.set(0, 0, 1);
    fitFrustum();
    controls = new THREE.OrbitControls(camera, renderer.domElement);
    controls.screenSpacePanning = true;
    controls.addEventListener('change', render);
    currentView = info.lathe ? 'front' : 'iso';
    wire();
    legend();
    listWarnings();
    toolNote(!!api.stockMesh);
    view(currentView);
    play(Infinity);
    showSource(1);
    status.textContent = moves + ' moves, ' + (lineStarts.length - 1) + ' lines';
  }

  // The data elements and the listings lie above this script: start at once.
  api.ready = start().then(() => true, e => {
    status.textContent = 'the view cannot be drawn here: ' + e;
    throw e;
  });
})();
