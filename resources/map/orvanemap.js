// The offline map page. It draws the route that the program sends with five
// functions (AddPoint, SetMode, Clear, SetLangID, SetMapPath) over a plain
// dark background with a degree grid and a scale bar, and under it the tiles
// of a local folder of <z>/<x>/<y>.png files when the program names one.
// Nothing here loads anything from the network.
'use strict';

var orvaneMap = {
  map: null,
  route: null,
  car: null,
  tiles: null,
  grid: null,
  mapPath: '',
  tilesLoaded: 0,
  points: 0,
  mode: 0,
  langId: 0
};

var CAR_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="28" height="28" viewBox="0 0 28 28">' +
  '<circle cx="14" cy="14" r="12" fill="#1565c0" stroke="#ffffff" stroke-width="2"/>' +
  '<rect x="10" y="8" width="8" height="5" rx="1.5" fill="#ffffff"/>' +
  '<rect x="7" y="12" width="14" height="6" rx="2" fill="#ffffff"/>' +
  '<circle cx="10.5" cy="18.5" r="2" fill="#1565c0" stroke="#ffffff" stroke-width="1"/>' +
  '<circle cx="17.5" cy="18.5" r="2" fill="#1565c0" stroke="#ffffff" stroke-width="1"/>' +
  '</svg>';

var GRID_STEPS = [30, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001];

// Tiles of a local folder: <folder><z>/<x>/<y>.png, the folder a file URL.
var OrvaneTiles = L.TileLayer.extend({
  getTileUrl: function (coords) {
    return this.options.folder + coords.z + '/' + coords.x + '/' + coords.y + '.png';
  }
});

function decimalsOf(step) {
  var d = 0;
  while (d < 6 && Math.abs(Math.round(step * Math.pow(10, d)) - step * Math.pow(10, d)) > 1e-9) {
    d++;
  }
  return d;
}

function drawGrid() {
  var m = orvaneMap.map;
  var b = m.getBounds();
  var south = Math.max(b.getSouth(), -85);
  var north = Math.min(b.getNorth(), 85);
  var west = Math.max(b.getWest(), -180);
  var east = Math.min(b.getEast(), 180);
  var span = Math.max(north - south, east - west);
  var step = GRID_STEPS[GRID_STEPS.length - 1];
  for (var i = 0; i < GRID_STEPS.length; i++) {
    if (span / GRID_STEPS[i] >= 4) {
      step = GRID_STEPS[i];
      break;
    }
  }
  var digits = decimalsOf(step);
  var style = {color: '#5c5c5c', weight: 1, opacity: 1, interactive: false};
  orvaneMap.grid.clearLayers();
  var lat;
  var lon;
  var size = m.getSize();
  for (lat = Math.ceil(south / step) * step; lat <= north; lat += step) {
    orvaneMap.grid.addLayer(L.polyline([[lat, west], [lat, east]], style));
    // Labels stay clear of the top row of labels and of the scale bar.
    var y = m.latLngToContainerPoint([lat, west]).y;
    if (y < 24 || y > size.y - 64) {
      continue;
    }
    orvaneMap.grid.addLayer(L.marker([lat, west], {
      interactive: false,
      keyboard: false,
      icon: L.divIcon({className: 'grid-label', html: lat.toFixed(digits) + '\u00b0', iconSize: null, iconAnchor: [-3, 14]})
    }));
  }
  for (lon = Math.ceil(west / step) * step; lon <= east; lon += step) {
    orvaneMap.grid.addLayer(L.polyline([[south, lon], [north, lon]], style));
    var x = m.latLngToContainerPoint([north, lon]).x;
    if (x < 56 || x > size.x - 64) {
      continue;
    }
    orvaneMap.grid.addLayer(L.marker([north, lon], {
      interactive: false,
      keyboard: false,
      icon: L.divIcon({className: 'grid-label', html: lon.toFixed(digits) + '\u00b0', iconSize: null, iconAnchor: [-3, -3]})
    }));
  }
  document.getElementById('grid-step').textContent = 'Grid: ' + step.toFixed(digits) + '\u00b0';
}

function showNoData(show) {
  var note = document.getElementById('nodata');
  if (note) {
    note.className = show ? 'corner-note' : 'corner-note hidden';
  }
}

function applyMode() {
  var m = orvaneMap.map;
  // In car mode the wheel zooms around the car in the centre; in map mode
  // around the mouse.
  m.options.scrollWheelZoom = orvaneMap.mode === 0 ? 'center' : true;
  m.options.doubleClickZoom = orvaneMap.mode === 0 ? 'center' : true;
  if (orvaneMap.mode === 0 && orvaneMap.points > 0) {
    m.panTo(orvaneMap.car.getLatLng(), {animate: false});
  }
}

function OrvaneMapInit() {
  var m = L.map('map', {
    center: [20, 0],
    zoom: 2,
    minZoom: 1,
    maxZoom: 19,
    attributionControl: false,
    zoomControl: false,
    fadeAnimation: false,
    worldCopyJump: false
  });
  orvaneMap.map = m;
  orvaneMap.grid = L.layerGroup().addTo(m);
  orvaneMap.route = L.polyline([], {color: '#ffb300', weight: 4, opacity: 0.95, interactive: false}).addTo(m);
  orvaneMap.car = L.marker([0, 0], {
    interactive: false,
    keyboard: false,
    zIndexOffset: 1000,
    icon: L.divIcon({className: 'car-icon', html: CAR_SVG, iconSize: [28, 28], iconAnchor: [14, 14]})
  });
  L.control.zoom({position: 'bottomright'}).addTo(m);
  L.control.scale({imperial: false, position: 'bottomleft'}).addTo(m);
  m.on('moveend zoomend resize', drawGrid);
  drawGrid();
  applyMode();
  showNoData(true);
}

function AddPoint(longitude, latitude) {
  if (typeof longitude !== 'number' || typeof latitude !== 'number' ||
      !isFinite(longitude) || !isFinite(latitude)) {
    return;
  }
  var at = L.latLng(latitude, longitude);
  var m = orvaneMap.map;
  orvaneMap.route.addLatLng(at);
  orvaneMap.car.setLatLng(at);
  if (!m.hasLayer(orvaneMap.car)) {
    orvaneMap.car.addTo(m);
  }
  orvaneMap.points++;
  if (orvaneMap.points === 1) {
    m.setView(at, Math.max(m.getZoom(), 16), {animate: false});
  } else if (orvaneMap.mode === 0) {
    m.panTo(at, {animate: false});
  }
}

function SetMode(mode) {
  orvaneMap.mode = mode === 1 ? 1 : 0;
  applyMode();
}

function Clear() {
  orvaneMap.route.setLatLngs([]);
  orvaneMap.map.removeLayer(orvaneMap.car);
  orvaneMap.points = 0;
}

function SetLangID(id) {
  // Accepted; the page's texts stay English.
  orvaneMap.langId = id === 1 ? 1 : 0;
}

function SetMapPath(url) {
  var m = orvaneMap.map;
  if (orvaneMap.tiles) {
    m.removeLayer(orvaneMap.tiles);
    orvaneMap.tiles = null;
  }
  orvaneMap.tilesLoaded = 0;
  orvaneMap.mapPath = '';
  showNoData(true);
  if (typeof url !== 'string' || url.indexOf('file:') !== 0) {
    return;
  }
  if (url.charAt(url.length - 1) !== '/') {
    url += '/';
  }
  orvaneMap.mapPath = url;
  orvaneMap.tiles = new OrvaneTiles('', {folder: url, minZoom: 1, maxZoom: 19, noWrap: true});
  orvaneMap.tiles.on('tileload', function () {
    orvaneMap.tilesLoaded++;
    showNoData(false);
  });
  orvaneMap.tiles.addTo(m);
  orvaneMap.tiles.bringToBack();
}
