# Ripples on a square pond, shown from above at a slant (see ripple.mat)
u
v
0.5*cos(4*sqrt(sqr(u)+sqr(v)))*exp(-sqr(u)-sqr(v))
-1.200000
1.200000
-1.200000
1.200000
40
80
